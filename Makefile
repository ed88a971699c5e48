# Thin wrapper around CMake. build/ is the optimised build; the sanitizer and
# fuzz builds live in build directories of their own.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 20

.PHONY: all build asan run test unit e2e test-asan tsan bench fuzz fuzz-smoke memcheck clean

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

# The ThreadSanitizer pass: the tests of the parallel load (loader, parser,
# store, annotator) and the end-to-end suites that load logs, once for each
# thread count. Recovery is off, so the first race fails the run; the second
# that ThreadSanitizer waits at every exit for threads still running is not
# spent, as oneTBB's idle workers are still there when the program ends.
TSAN_THREADS ?= 1 2 8
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 atexit_sleep_ms=0 suppressions=$(CURDIR)/tests/tsan/suppressions.txt"
TSAN_UNIT = IsLogFile.*:IsDirectory.*:LoadLogFile.*:ParallelLoad.*:LoadThreadCount.*:EntryStore.*:ParseSimpleLogLine.*:GzUnpackFile.*:Annotator.*
TSAN_BATS = tests/cli/summary.bats tests/cli/loader.bats tests/cli/filters.bats tests/cli/export.bats \
	tests/cli/parallel.bats

tsan:
	@cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD)
	@for n in $(TSAN_THREADS); do \
		echo "tsan: QUENDRIL_THREADS=$$n"; \
		QUENDRIL_THREADS=$$n $(TSAN_ENV) ./$(TSAN_BUILD)/quendril_tests --gtest_brief=1 \
			--gtest_filter='$(TSAN_UNIT)' || exit 1; \
		QUENDRIL_THREADS=$$n $(TSAN_ENV) QUENDRIL_BIN=$(CURDIR)/$(TSAN_BUILD)/quendril bats $(TSAN_BATS) || exit 1; \
	done

test: unit e2e test-asan tsan fuzz-smoke

# Each libFuzzer target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=900); skipped
# with a message where clang or its libFuzzer runtime is missing.
fuzz:
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke:
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# A representative part of the end-to-end suite under valgrind (summary, -f,
# -e and short -i sessions); slow, so not part of make test. The wrapper fails
# a run that has a memory error or a leak; its reports are kept in
# $(BUILD)/memcheck and any report fails the target.
MEMCHECK_DIR = $(CURDIR)/$(BUILD)/memcheck
MEMCHECK_BATS = QUENDRIL_BIN=$(CURDIR)/tests/cli/valgrind_wrapper.sh \
	QUENDRIL_VALGRIND_TARGET=$(CURDIR)/$(BUILD)/quendril QUENDRIL_MEMCHECK_FAILURES=$(MEMCHECK_DIR) bats
# The program prints its own name in some messages; under valgrind that is the
# real binary, not the wrapper, so the tests that compare it are left out.
MEMCHECK_SUMMARY = ^(a file is summarised|a path that does not exist|a directory with one access log|the 1001st entry|verbose output tells|a later --input=|a dash as byte count|a malformed line under -v|-e with a name writes|-f with filter arguments)
MEMCHECK_EXPORT = ^(the export writes|-e |the letter q|a name that|an existing file|a file that cannot|a failed write)
MEMCHECK_INTERACTIVE = ^(an interactive run with no input|q at the main menu|q in a nested menu|export from the main menu|each of the eight kinds|the end of input at a value prompt|the top lists rank)

memcheck: build
	@command -v valgrind >/dev/null || { echo "memcheck needs valgrind (Debian package valgrind)"; exit 1; }
	@rm -rf $(MEMCHECK_DIR) && mkdir -p $(MEMCHECK_DIR)
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_SUMMARY)' tests/cli/summary.bats
	$(MEMCHECK_BATS) tests/cli/filters.bats
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_EXPORT)' tests/cli/export.bats
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_INTERACTIVE)' tests/cli/interactive.bats
	@if [ -n "$$(ls -A $(MEMCHECK_DIR))" ]; then echo "valgrind reports in $(MEMCHECK_DIR)"; exit 1; fi

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
