# make run    builds the game and starts it in a window (ARGS: its options)
# make test   builds everything and runs every test: the test suite, the
#             browser page's tests in a headless Chromium, then a second build
#             with AddressSanitizer and UndefinedBehaviorSanitizer that runs
#             the suite again and each fuzzer for 60 seconds
# make fuzz   builds the fuzzers and runs each for FUZZ_SECONDS (default 60)
# make soak   the soak test at full length: SOAK_FRAMES (default 1,000,000)
# make bench  builds the frame bench, runs it and redraws docs/performance.png
# make web    builds the game as a browser page into build-web/ (a static folder)
# make serve-web  builds it and serves it on 127.0.0.1 (WEB_PORT, default 8070)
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
# Debian's emcc needs Debian's own node modules (acorn) on node's path.
EMSDK_NODE_PATH ?= /usr/share/nodejs
WEB_TEST_MODULES = tests/web/node_modules/.package-lock.json

.PHONY: all deps configure build run test test-web test-sanitized fuzz-build fuzz soak bench web serve-web clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/data && ../starduel $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-web
	@$(MAKE) --no-print-directory test-sanitized
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(TEST_FUZZ_SECONDS)

# The page, built with Emscripten from the native build's data files and ROM
# font, and its tests in a headless Chromium against the runner.
web: build
	@NODE_PATH=$(EMSDK_NODE_PATH) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DSTARDUEL_NATIVE_BUILD=$(abspath $(BUILD)) \
	  -DSTARDUEL_WEB_SITE=$(abspath $(WEB)) >/dev/null
	@NODE_PATH=$(EMSDK_NODE_PATH) cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web
	node tests/web/serve.mjs $(WEB) $(WEB_PORT)

# The test driver from npm (playwright-core, which downloads no browser).
$(WEB_TEST_MODULES): tests/web/package.json tests/web/package-lock.json
	cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund

test-web: web $(WEB_TEST_MODULES)
	cd tests/web && STARDUEL_WEB=$(abspath $(WEB)) STARDUEL_DATA=$(abspath $(BUILD))/data \
	  STARDUEL_HEADLESS=$(abspath $(BUILD))/starduel-headless node --test page.test.mjs

# The suite in the sanitizer build, without the checks of the sources and the
# window, which the first build has run.
test-sanitized: fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -E '^(format|tidy|window_.*)$$'

# One clang build with the sanitizers serves the fuzzers and the sanitized suite.
fuzz-build: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DSTARDUEL_FUZZ=ON -DSTARDUEL_WINDOW=OFF -DSTARDUEL_BENCH=OFF
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

soak: build
	STARDUEL_SOAK_FRAMES=$(SOAK_FRAMES) STARDUEL_SOAK_SEED=$(SOAK_SEED) \
	  $(BUILD)/tests/starduel_tests --gtest_filter='Soak.RandomPlay*'

bench: build
	bench/plot.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(WEB) $(WEB_BUILD)
