# make run      builds the game and starts it in a window (ARGS: its options)
# make test     builds everything and runs every test: the test suite, the
#               browser page's tests in a headless Chromium, a Release build,
#               then a second build with AddressSanitizer and
#               UndefinedBehaviorSanitizer that runs the suite again and each
#               fuzzer for 60 seconds
# make fuzz     builds the fuzzers and runs each for FUZZ_SECONDS (default 60)
# make soak     the soak test at full length: SOAK_FRAMES (default 1,000,000)
# make test-online-faults  two runners online under each case of delay,
#               jitter and loss (scripts/online-faults.sh; root only)
# make test-page-faults  the same for two browser pages through the relay
#               (scripts/page-faults.sh; root only)
# make bench    builds the frame bench, runs it and redraws docs/performance.png,
#               then runs the pilots' bench
# make bench-pilots  the computer pilots' levels against each other and the
#               reference opponents (docs/pilots.md; BENCH_ARGS: its options)
# make web      builds the game as a browser page into build-web/ (a static folder)
# make serve-web  builds it and serves it on 127.0.0.1 (WEB_PORT, default 8070),
#               with the relay beside it (RELAY_PORT, default 7521); both stop together
# make install  installs the game under PREFIX (default /usr/local)
# make package  builds the Debian package starduel_*.deb into build-package/
#
# Each installs the Debian packages it misses first (scripts/install-deps.sh):
# make run and install only what the game's build needs.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 60
SOAK_FRAMES ?= 1000000
SOAK_SEED ?= 1
WEB ?= build-web
WEB_BUILD ?= build-web-cmake
WEB_PORT ?= 8070
RELAY_PORT ?= 7521
# Debian's emcc needs Debian's own node modules (acorn) on node's path.
EMSDK_NODE_PATH ?= /usr/share/nodejs
WEB_TEST_MODULES = tests/web/node_modules/.package-lock.json
RELEASE_BUILD ?= build-release
PACKAGE_BUILD ?= build-package
PREFIX ?= /usr/local
# Our own builds treat warnings as errors.
CMAKE_OWN = -G Ninja -DSTARDUEL_WERROR=ON

# The set of packages the goals need: everything for the tests, the page's
# compiler for the page, the bench's tools for the bench, dpkg-shlibdeps for
# the package, else the game's build.
ifneq ($(filter test test-% fuzz fuzz-build soak release,$(MAKECMDGOALS)),)
DEPS_SET = test
else ifneq ($(filter web serve-web,$(MAKECMDGOALS)),)
DEPS_SET = web
else ifneq ($(filter bench bench-pilots,$(MAKECMDGOALS)),)
DEPS_SET = bench
else ifneq ($(filter package,$(MAKECMDGOALS)),)
DEPS_SET = package
else
DEPS_SET = run
endif

.PHONY: all deps configure build run test test-web test-sanitized test-online-faults test-page-faults release fuzz-build fuzz soak bench bench-pilots web serve-web install package clean

all: build

deps:
	@scripts/install-deps.sh $(DEPS_SET)

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_OWN)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/starduel --data $(BUILD)/data $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory test-web
	@$(MAKE) --no-print-directory release
	@$(MAKE) --no-print-directory test-sanitized
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(TEST_FUZZ_SECONDS)

# The page, built with Emscripten from the native build's data files and ROM
# font, and its tests in a headless Chromium against the runner, and online
# against the window. One test file at a time: the page's pace is measured.
web: build
	@NODE_PATH=$(EMSDK_NODE_PATH) emcmake cmake -S . -B $(WEB_BUILD) $(CMAKE_OWN) \
	  -DCMAKE_BUILD_TYPE=Release -DSTARDUEL_NATIVE_BUILD=$(abspath $(BUILD)) \
	  -DSTARDUEL_WEB_SITE=$(abspath $(WEB)) >/dev/null
	@NODE_PATH=$(EMSDK_NODE_PATH) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page server and the relay: when one ends (or Ctrl-C), the other is stopped.
serve-web: web
	@$(BUILD)/starduel-relay --port $(RELAY_PORT) & relay=$$!; \
	  trap 'kill $$relay 2>/dev/null' EXIT INT TERM; \
	  node tests/web/serve.mjs $(WEB) $(WEB_PORT) & page=$$!; \
	  while kill -0 $$relay 2>/dev/null && kill -0 $$page 2>/dev/null; do sleep 1; done; \
	  kill $$relay $$page 2>/dev/null; wait

# The test driver from npm (playwright-core, which downloads no browser).
$(WEB_TEST_MODULES): tests/web/package.json tests/web/package-lock.json
	cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund

test-web: web $(WEB_TEST_MODULES)
	cd tests/web && STARDUEL_WEB=$(abspath $(WEB)) STARDUEL_DATA=$(abspath $(BUILD))/data \
	  STARDUEL_HEADLESS=$(abspath $(BUILD))/starduel-headless STARDUEL_RELAY=$(abspath $(BUILD))/starduel-relay \
	  STARDUEL_WINDOW=$(abspath $(BUILD))/starduel \
	  node --test --test-concurrency=1 page.test.mjs online.test.mjs page_window.test.mjs

# The suite in the sanitizer build, without the checks of the sources and the
# window, which the first build has run.
test-sanitized: fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -E '^(format|tidy|window_.*)$$'

# The Release configuration, all of it with warnings as errors, so that the
# optimiser's warnings are ours to see before a packager's.
release: deps
	@cmake -S . -B $(RELEASE_BUILD) $(CMAKE_OWN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

# One clang build with the sanitizers serves the fuzzers and the sanitized suite.
fuzz-build: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_OWN) -DSTARDUEL_FUZZ=ON -DSTARDUEL_WINDOW=OFF -DSTARDUEL_BENCH=OFF
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

soak: build
	STARDUEL_SOAK_FRAMES=$(SOAK_FRAMES) STARDUEL_SOAK_SEED=$(SOAK_SEED) \
	  $(BUILD)/tests/starduel_tests --gtest_filter='Soak.RandomPlay*'

test-online-faults: build
	scripts/online-faults.sh $(BUILD)

test-page-faults: web $(WEB_TEST_MODULES)
	scripts/page-faults.sh $(BUILD) $(WEB)

bench: build
	bench/plot.sh $(BUILD)
	$(BUILD)/starduel-pilot-bench --data $(BUILD)/data --jobs $(JOBS)

bench-pilots: build
	$(BUILD)/starduel-pilot-bench --data $(BUILD)/data --jobs $(JOBS) $(BENCH_ARGS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Release build for /usr, packed by CPack.
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_OWN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DSTARDUEL_TESTS=OFF -DSTARDUEL_BENCH=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(WEB) $(WEB_BUILD) $(RELEASE_BUILD) $(PACKAGE_BUILD)
