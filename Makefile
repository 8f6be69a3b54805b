# make run    builds the game and starts it in a window (ARGS: its options)
# make test   builds everything and runs every test: the test suite, then a
#             second build with AddressSanitizer and UndefinedBehaviorSanitizer
#             that runs the suite again and each fuzzer for 60 seconds
# make fuzz   builds the fuzzers and runs each for FUZZ_SECONDS (default 60)
# make soak   the soak test at full length: SOAK_FRAMES (default 1,000,000)
# make bench  builds the frame bench, runs it and redraws docs/performance.png
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 60
SOAK_FRAMES ?= 1000000
SOAK_SEED ?= 1

.PHONY: all deps configure build run test test-sanitized fuzz-build fuzz soak bench clean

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
	@$(MAKE) --no-print-directory test-sanitized
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(TEST_FUZZ_SECONDS)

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
	rm -rf $(BUILD) $(FUZZ_BUILD)
