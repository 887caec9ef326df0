# Two commands do everything on a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build ui run test bench package sanitize clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

ui: deps
	@cd ui && ../scripts/with-node npm run --silent build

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

# The engine's, the shell's and the thumbnailer's unit tests (and the programs they run) built
# by clang with AddressSanitizer and UBSan, in build-sanitize/.
SANITIZE_BUILD ?= build-sanitize
sanitize:
	@scripts/install-deps sanitize
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOVRA_SANITIZE=ON -DTOVRA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target tovra_engine_tests tovra_shell_tests tovra_net_tests tovra_thumbnail_tests
	@UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitize/ubsan.supp \
	  ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) ui/dist
