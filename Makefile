# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build ui run test bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

ui: deps
	@cd ui && npm run --silent build

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only what the program needs, then starts it.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target program
	@scripts/run

test: build
	@scripts/test-all

bench: build
	@scripts/bench

# The .deb and .rpm installers, in $(BUILD)/packages.
package: build
	@scripts/install-deps package
	@cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) ui/dist
