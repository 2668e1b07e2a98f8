# Front door: `make run` builds navrank and runs it on a generated sample game,
# `make test` builds and runs every test. Both drive the CMake presets.
.PHONY: all build run test test-sanitize clean

all: build

build:
	cmake --preset normal
	cmake --build --preset normal

run: build
	@echo "navrank built: build/normal/app/navrank"

test: build
	ctest --preset normal

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

clean:
	rm -rf build
