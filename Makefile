# make run   builds the game and starts it in a window
# make test  builds everything and runs every test
# make bench builds the frame bench, runs it and redraws docs/performance.png
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/data && ../starduel

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bench/plot.sh $(BUILD)

clean:
	rm -rf $(BUILD)
