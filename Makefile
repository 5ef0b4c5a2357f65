# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
SAMPLE := samples/SpinningCrate/SpinningCrate.gltf

.PHONY: deps build test run asan-test clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# The programs alone (tests and benchmarks are left to `make test`), then the sample.
run: deps
	cmake --preset default
	cmake --build --preset programs -j $(JOBS)
	@bash scripts/run-sample.sh build/default $(SAMPLE)

clean:
	rm -rf build
