# Front door: `make run` builds navrank and runs it on a generated sample game,
# `make test` builds and runs every test. Both drive the CMake presets, and
# every target first installs the Debian packages it needs (tools/setup.sh
# holds the lists).
.PHONY: all build run test test-sanitize install install-check pip-check docs fuzz bench lint \
        package package-check clean

PREFIX ?= /usr/local
SETUP := tools/setup.sh

all: build

build:
	$(SETUP) test
	cmake --preset normal
	cmake --build --preset normal

# Only navrank and the sample game writer: no test, no hostkit command.
run:
	$(SETUP) run
	cmake --preset run
	cmake --build --preset run
	./build/run/tools/mksample build/sample-game
	./build/run/app/navrank build/sample-game

test: build
	ctest --preset normal

test-sanitize:
	$(SETUP) test
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

install: build
	cmake --install build/normal --prefix $(PREFIX)

# Installs the kit, moves the installed tree elsewhere (it must not depend on
# its prefix), checks its include paths, and builds the examples and the
# guide's code against it (CMake package and pkg-config), then runs them on
# the sample game.
install-check: build
	$(SETUP) install-check
	rm -rf build/install build/install-moved
	cmake --install build/normal --prefix build/install
	mv build/install build/install-moved
	tools/check-installed.sh build/install-moved build/install-check build/normal/tools/mksample

# pip builds and installs the Python module offline into a throwaway virtual
# environment (build/pip-check), and the module's tests run on that copy.
pip-check: build
	$(SETUP) pip-check
	tools/pip-check.sh build/pip-check build/normal

# The API reference from the header comments into build/docs/html; an
# undocumented public declaration fails it.
docs:
	$(SETUP) docs
	tools/docs.sh build/docs

# The Debian packages navrank and libhostkit-dev into build/package/debs,
# each checked by lintian (a warning or an error fails).
package:
	$(SETUP) package
	cmake --preset package
	cmake --build --preset package
	packaging/build.sh build/package

# Installs the packages on this machine, builds and runs the examples and
# the programs from /usr, and removes the packages again. Needs root.
package-check: package
	$(SETUP) package-check
	packaging/check.sh build/package

# Every fuzz target for FUZZ_SECONDS each (clang 14 with libFuzzer); fails on a finding.
fuzz:
	$(SETUP) fuzz
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),25) fuzz/run.sh

# Release build, a full-size game, and navrank measured against cat, an empty
# program, longer text files and cat's memory; then the Google Benchmarks.
bench:
	$(SETUP) bench
	bash bench/run.sh

# Every purpose's package list against what its folders and targets use, the
# include edges against tools/include-edges.txt, the formatting
# (.clang-format), then clang-tidy-14 (the checks of .clang-tidy) over the
# kit, the programs and the Python module, with the compile commands of the
# normal preset. A finding fails.
lint:
	$(SETUP) lint
	tools/check-setup.py
	tools/check-includes.py
	tools/format.sh --check
	cmake --preset normal >/dev/null
	@echo "clang-tidy-14 over kit/ app/ tools/ hkcmd/ python/"
	@status=0; nice run-clang-tidy-14 -p build/normal -quiet -extra-arg=-Wno-unknown-warning-option '^$(CURDIR)/(kit|app|tools|hkcmd|python)/' \
	  >build/normal/clang-tidy.log 2>&1 || status=$$?; \
	  sed -e 's/\x1b\[[0-9;]*m//g' build/normal/clang-tidy.log | \
	  grep -v -e '^clang-tidy-14 ' -e 'warnings\? generated\.$$' -e '^Suppressed [0-9]* warnings' \
	    -e '^Use -header-filter=' -e '^$$' || true; \
	  exit $$status

clean:
	rm -rf build
