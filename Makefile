# The front door: every target installs what is missing first, so each works on a fresh machine.
PRESET ?= release
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: all deps build run test bench package fuzz format clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	./scripts/tarvoner-start build/$(PRESET)/tarvoner

test: build
	ctest --preset $(PRESET) -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target tarvoner_bench
	./bench/run build/release

package: build
	cd build/$(PRESET) && cpack -G DEB

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run build/fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
