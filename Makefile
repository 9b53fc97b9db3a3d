# The front door: every target installs what is missing first, so each works on a fresh machine.
PRESET ?= release
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
# One clang-format for everyone: releases lay out the same code differently.
CLANG_FORMAT ?= clang-format-19

.PHONY: all deps build run test test-debian13 bench package fuzz format format-check clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

# The tarvoner command, running the build tree's program; ARGS are its options:
# make run ARGS=--save-while-running
run: build
	TARVONER_PROGRAM=build/$(PRESET)/tarvoner ./scripts/tarvoner-start $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The same tests in a Debian 13 root (made once, then cached): the project builds on both releases.
test-debian13: deps
	JOBS=$(JOBS) ./scripts/test-debian trixie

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

format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) -i

format-check: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

clean:
	rm -rf build
