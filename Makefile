# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= 2
# The packaged build has a folder of its own beside the everyday one (same depth, so ccache
# shares the compiled objects between the two).
PACKAGE_BUILD ?= $(BUILD)-package

.PHONY: deps build run test bench install package clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash scripts/run $(BUILD)

test: build
	@bash scripts/run-tests $(BUILD)

bench: build
	@bash scripts/run-bench $(BUILD)

# The programs, their desktop entries and icons under PREFIX (default /usr/local).
install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Debian packages vaelo and vaelo-server (CPack), in $(PACKAGE_BUILD)/: a packaged build with
# the prefix /usr, whose program leaves its updates to the package manager.
package: deps
	@bash scripts/make-package $(PACKAGE_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) dist
