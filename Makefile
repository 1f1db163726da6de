# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= 2

.PHONY: deps build run test bench install clean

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

clean:
	rm -rf $(BUILD) dist
