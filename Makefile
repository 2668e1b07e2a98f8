# Front door: `make run` builds navrank and runs it on a generated sample game,
# `make test` builds and runs every test. Both drive the CMake presets.
.PHONY: all build run test test-sanitize install install-check docs fuzz bench clean

PREFIX ?= /usr/local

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

install: build
	cmake --install build/normal --prefix $(PREFIX)

# Installs the kit, moves the installed tree elsewhere (it must not depend on
# its prefix), and builds the examples against it twice: through the CMake
# package and through pkg-config. Then runs them on the sample game.
install-check: build
	rm -rf build/install build/install-moved build/examples build/examples-pc
	cmake --install build/normal --prefix build/install
	mv build/install build/install-moved
	tools/check-readme-sample.sh
	cmake -S examples -B build/examples -G Ninja -DCMAKE_PREFIX_PATH=$(CURDIR)/build/install-moved
	cmake --build build/examples
	mkdir -p build/examples-pc
	for e in fleets planets scoremany; do \
	  PKG_CONFIG_PATH=$(CURDIR)/build/install-moved/lib/pkgconfig \
	    sh -c 'c++ -o build/examples-pc/$$0 examples/$$0.cpp $$(pkg-config --cflags --libs hostkit)' $$e || exit 1; \
	done
	./build/normal/tools/mksample build/examples/game
	./build/examples/fleets build/examples/game
	./build/examples-pc/planets 1 build/examples/game
	./build/examples-pc/scoremany . build/examples/game build/examples/no-such-game; test $$? -eq 1
	./build/install-moved/bin/hostkit check build/examples/game
	./build/install-moved/bin/hostkit dump build/examples/game gen.hst > /dev/null

# The API reference from the header comments; an undocumented public
# declaration fails it.
docs:
	mkdir -p build/docs
	HOSTKIT_VERSION=$$(sed -n 's/^set(HOSTKIT_VERSION \(.*\))$$/\1/p' kit/version.cmake) \
	  DOXYGEN_OUTPUT=build/docs doxygen docs/Doxyfile

# Every fuzz target for FUZZ_SECONDS each (clang 14 with libFuzzer); fails on a finding.
fuzz:
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),25) fuzz/run.sh

# Release build, a full-size game, and navrank measured against cat, an empty
# program, longer text files and cat's memory; then the Google Benchmarks.
bench:
	bash bench/run.sh

# The include edges against tools/include-edges.txt, the formatting
# (.clang-format), then clang-tidy-14 (the
# checks of .clang-tidy) over the kit and the programs, with the compile
# commands of the normal preset. A finding fails.
.PHONY: lint
lint:
	tools/check-includes.py
	tools/format.sh --check
	cmake --preset normal >/dev/null
	@echo "clang-tidy-14 over kit/ app/ tools/ hostkit/"
	@status=0; nice run-clang-tidy-14 -p build/normal -quiet -extra-arg=-Wno-unknown-warning-option '^$(CURDIR)/(kit|app|tools|hostkit)/' \
	  >build/normal/clang-tidy.log 2>&1 || status=$$?; \
	  sed -e 's/\x1b\[[0-9;]*m//g' build/normal/clang-tidy.log | \
	  grep -v -e '^clang-tidy-14 ' -e 'warnings\? generated\.$$' -e '^Suppressed [0-9]* warnings' \
	    -e '^Use -header-filter=' -e '^$$' || true; \
	  exit $$status

clean:
	rm -rf build
