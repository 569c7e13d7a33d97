# The two commands of the README: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS := $(shell nproc)
PROGRAMS := $(CURDIR)/build/programs

# `make package`: the Debian package of the program, in build/package.
.PHONY: package setup build run test test-format test-build test-unit test-shell test-ui test-e2e test-fuzz bench clean

setup:
	@scripts/setup-deps
	@scripts/provision-bin "$(PROGRAMS)"

# `make run EDITION=suite` embeds the page that shows every tool; the tests always
# build the shipped docs page into the program.
EDITION := docs

build: setup
	cmake --preset dev -DRUVO_EDITION=$(EDITION) >/dev/null
	cmake --build --preset dev -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display found. Ruvo Document Converter is a desktop program: run it in a graphical session (DISPLAY or WAYLAND_DISPLAY set), or under xvfb-run for a virtual one."; \
	  exit 1; \
	fi
	RUVO_BIN_DIR="$(PROGRAMS)" ./build/dev/ruvo

# What each step builds and runs (README, "Two commands"):
#   test-format  clang-format over the C++ files; builds nothing
#   test-build   the ASan build: the program, its workers, the harness, the test programs
#   test-unit    every test suite of the test program, and the package test
#   test-shell   the window tests under Xvfb
#   test-ui      the interface's lint and unit tests
#   test-e2e     both editions' pages; the browser tests against the ASan build's harness
#   test-fuzz    the fuzz targets' own modules with clang, each target run briefly
# Every test runs on the one ASan and UBSan build, so the sources compile once for them all.
test: setup test-format test-build test-unit test-shell test-ui test-e2e test-fuzz

# Every C++ file as .clang-format lays it out.
test-format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# What the tests need, under the address and undefined-behaviour sanitizers: no benchmarks
# (`make bench` builds those).
TEST_TARGETS := ruvo ruvo-office-worker ruvo-job-worker ruvo-harness standin-packagekit ruvo_tests ruvo_shell_tests
test-build:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target $(TEST_TARGETS)

# Each suite of the test program in a process of its own; the suites wait on child
# programs much of the time, so twice as many run at once as there are cores.
test-unit: test-build
	ctest --preset asan -j $$(( $(JOBS) * 2 ))

# Every parser of outside files, fuzzed briefly under ASan.
test-fuzz:
	scripts/run-fuzzers 5

# The desktop shell's tests open real windows: they get their own Xvfb, and each test
# suite a process of its own.
test-shell: test-build
	tests/shell/xvfb-wrapper.sh tests/shell/run-suites.sh ./build/asan/ruvo_shell_tests

# The web interface's own tests and its lint, once it exists.
test-ui:
	@if [ -f ui/package.json ]; then cd ui && npm run lint && npm test; fi

# The built page in headless Chromium, served by the headless harness with the
# shell's policy and bridge. The test build embeds both editions' pages, so it
# builds them when their sources changed; a page it did not build (a build folder
# set up for the other edition) is built here. The document converter's tests run
# against the shipped `docs` page, those of the screens only the suite shows
# against the `suite` page.
UI_SOURCES := ui/src ui/index.html ui/.env ui/package-lock.json ui/vite.config.ts ui/tsconfig.json
page_is_stale = [ ! -f ui/$(1)/index.html ] || [ -n "$$(find $(UI_SOURCES) -newer ui/$(1)/index.html -print -quit 2>/dev/null)" ]
test-e2e:
	$(MAKE) --no-print-directory test-build
	@if $(call page_is_stale,dist); then cd ui && npm run build; fi
	@if $(call page_is_stale,dist-suite); then cd ui && npm run build:suite; fi
	cd tests/e2e && npm test
	cd tests/e2e && RUVO_UI_DIST=$(CURDIR)/ui/dist-suite npm run test:suite

package: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target ruvo ruvo-office-worker ruvo-job-worker
	scripts/make-package build/release build/package

# The start-up benchmark opens real windows, so it gets a virtual display of its own.
bench: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@for bench in $$(find build/release -maxdepth 1 -name '*_bench' -type f | sort); do \
	  echo "== $$bench"; display=; \
	  if [ "$$(basename $$bench)" = startup_bench ] || [ "$$(basename $$bench)" = first_play_bench ] || [ "$$(basename $$bench)" = painted_play_bench ]; then display=tests/shell/xvfb-wrapper.sh; fi; \
	  RUVO_BIN_DIR="$(PROGRAMS)" RUVO_TEST_PROGRAMS="$(PROGRAMS)" $$display $$bench || exit 1; \
	done

clean:
	rm -rf build
