# Front door: `make run` builds navrank and runs it on a generated sample game,
# `make test` builds and runs every test. Both drive the CMake presets.
.PHONY: all build run test test-sanitize install-check bench clean

all: build

build:
	cmake --preset normal
	cmake --build --preset normal

run: build
	./build/normal/tools/mksample build/sample-game
	./build/normal/app/navrank build/sample-game

test: build
	ctest --preset normal

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

# Installs into build/install and builds a small tool against the installed kit.
install-check: build
	cmake --install build/normal --prefix build/install
	cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH=$(CURDIR)/build/install
	cmake --build build/consumer
	./build/normal/tools/mksample build/consumer/game
	./build/consumer/consumer build/consumer/game

# Release build, a full-size game, and navrank measured against cat, an empty
# program, longer text files and cat's memory; then the Google Benchmarks.
bench:
	bash bench/run.sh

clean:
	rm -rf build
