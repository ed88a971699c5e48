# Thin wrapper around CMake. build/ is the optimised build; the sanitizer and
# fuzz builds live in build directories of their own.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 20

.PHONY: all build asan run test unit e2e test-asan bench fuzz fuzz-smoke memcheck clean

all: build

build:
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)

asan:
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD)

run: build
	./$(BUILD)/quendril examples/logs

unit: build
	./$(BUILD)/quendril_tests

e2e: build
	QUENDRIL_BIN=$(CURDIR)/$(BUILD)/quendril bats tests/cli

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		./$(ASAN_BUILD)/quendril_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		QUENDRIL_BIN=$(CURDIR)/$(ASAN_BUILD)/quendril bats tests/cli

test: unit e2e test-asan fuzz-smoke

# Each libFuzzer target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=900); skipped
# with a message where clang or its libFuzzer runtime is missing.
fuzz:
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke:
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# A representative part of the end-to-end suite under valgrind; slow, so not
# part of make test.
memcheck: build
	QUENDRIL_BIN=$(CURDIR)/tests/cli/valgrind_wrapper.sh QUENDRIL_VALGRIND_TARGET=$(CURDIR)/$(BUILD)/quendril \
		bats tests/cli/memcheck.bats

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
