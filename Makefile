# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= 2

.PHONY: deps build run test bench clean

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

clean:
	rm -rf $(BUILD) dist
