# Thin wrapper around CMake. build/ is the optimised build; the sanitizer,
# fuzz and Debian package builds live in build directories of their own.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
PREFIX     ?= /usr/local
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 20
CONFIGURE   = cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null

.PHONY: all build asan run test layers unit e2e test-asan tsan bench fuzz fuzz-smoke memcheck clean install deb test-install \
	deps deps-build deps-test deps-fuzz deps-deb deps-memcheck deps-bench

all: build

# Every target first checks the Debian packages it needs (scripts/deps.sh
# holds the one list) and installs the missing ones where it may.
DEPS = bash scripts/deps.sh
deps:          ; @$(DEPS) all
deps-build:    ; @$(DEPS) build
deps-test:     ; @$(DEPS) test
deps-fuzz:     ; @$(DEPS) fuzz
deps-deb:      ; @$(DEPS) deb
deps-memcheck: ; @$(DEPS) memcheck
deps-bench:    ; @$(DEPS) bench

build: deps-build
	@$(CONFIGURE)
	@cmake --build $(BUILD)

asan: deps-build
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD)

run: build
	./$(BUILD)/quendril examples/logs

# The loader's worker threads outlive the tests that load: a death test's
# child re-runs the binary for its one test instead of forking a threaded
# process, whose copied heap LeakSanitizer cannot trace to the lost threads.
GTEST_FLAGS = --gtest_death_test_style=threadsafe

unit: build
	./$(BUILD)/quendril_tests $(GTEST_FLAGS)

e2e: deps-test build
	QUENDRIL_BIN=$(CURDIR)/$(BUILD)/quendril bats tests/cli

test-asan: deps-test asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		./$(ASAN_BUILD)/quendril_tests $(GTEST_FLAGS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		QUENDRIL_BIN=$(CURDIR)/$(ASAN_BUILD)/quendril bats tests/cli

# The ThreadSanitizer pass: the tests of the parallel load (loader, parser,
# store, annotator), of the passes over the loaded store (the top lists, the
# count, the filter windows of the table and the export) and the end-to-end
# suites that load logs or run those passes from the menus, once for each
# thread count. The loader and the passes state how oneTBB hands work from
# thread to thread (src/input/store/thread_handover.h, src/input/store/parallel_pass.h),
# so what is checked is that no two threads touch one place unordered: two
# tasks of a pass that write one counter fail the run. What is suppressed lies
# in oneTBB's own code (tests/tsan/suppressions.txt). Recovery is off, so the
# first race fails the run; the second that ThreadSanitizer waits at every
# exit for threads still running is not spent, as oneTBB's idle workers are
# still there when the program ends.
TSAN_THREADS ?= 1 2 8
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 atexit_sleep_ms=0 suppressions=$(CURDIR)/tests/tsan/suppressions.txt"
TSAN_UNIT_LOAD = IsLogFile.*:IsDirectory.*:LoadLogFile.*:ParallelLoad.*:LoadThreadCount.*:EntryStore.*:ParseSimpleLogLine.*:GzipReader.*:Annotator.*:ReportSinkTest.*:AttackSinkTest.*:LogFormat*:EntryFields.*:Crs*:JsonLine.*:AutoFormat.*
TSAN_UNIT_PASSES = TopLists.*:CountFilteredEntries.*:PassesFilter.*:ShowFilteredEntries.*:ExportFilteredEntries.*
TSAN_UNIT = $(TSAN_UNIT_LOAD):$(TSAN_UNIT_PASSES)
TSAN_BATS = tests/cli/summary.bats tests/cli/loader.bats tests/cli/filters.bats tests/cli/export.bats \
	tests/cli/parallel.bats tests/cli/streaming.bats tests/cli/report.bats tests/cli/formats.bats \
	tests/cli/nginx_conf.bats tests/cli/interactive.bats tests/cli/report_top_list.bats tests/cli/real_logs.bats \
	tests/cli/attackers.bats tests/cli/client_values.bats tests/cli/skip_malformed.bats tests/cli/crs.bats \
	tests/cli/json_logs.bats

tsan: deps-test
	@cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD)
	@for n in $(TSAN_THREADS); do \
		echo "tsan: QUENDRIL_THREADS=$$n"; \
		QUENDRIL_THREADS=$$n $(TSAN_ENV) ./$(TSAN_BUILD)/quendril_tests --gtest_brief=1 \
			--gtest_filter='$(TSAN_UNIT)' || exit 1; \
		QUENDRIL_THREADS=$$n $(TSAN_ENV) QUENDRIL_BIN=$(CURDIR)/$(TSAN_BUILD)/quendril bats $(TSAN_BATS) || exit 1; \
	done

test: deps-test layers unit e2e test-asan tsan fuzz-smoke test-install

# Every #include "..." of src/ points down or within its room (README, Layout).
layers:
	bash scripts/check_layers.sh

# What an installation holds: the manual page, the bash completion, an install
# into a temporary DESTDIR and the Debian package.
test-install: deps-test build deb
	QUENDRIL_BUILD=$(CURDIR)/$(BUILD) QUENDRIL_DEB_DIR=$(CURDIR)/$(DEB_BUILD) bats tests/install

# Each libFuzzer target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=900); skipped
# with a message where clang or its libFuzzer runtime is missing.
fuzz: deps-fuzz
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: deps-fuzz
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

memcheck: deps-memcheck build
	@command -v valgrind >/dev/null || { echo "memcheck needs valgrind (Debian package valgrind)"; exit 1; }
	@rm -rf $(MEMCHECK_DIR) && mkdir -p $(MEMCHECK_DIR)
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_SUMMARY)' tests/cli/summary.bats
	$(MEMCHECK_BATS) tests/cli/filters.bats
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_EXPORT)' tests/cli/export.bats
	$(MEMCHECK_BATS) --filter '$(MEMCHECK_INTERACTIVE)' tests/cli/interactive.bats
	@if [ -n "$$(ls -A $(MEMCHECK_DIR))" ]; then echo "valgrind reports in $(MEMCHECK_DIR)"; exit 1; fi

bench: deps-bench build
	bash bench/run.sh

# Installs into $(DESTDIR)$(PREFIX). A build that exists is not configured
# again: configuring writes into the build even when nothing changed, and the
# one who installs (root after "make", or a user without write access to the
# build) should meet the installer's own message, not a failed configure.
install: deps-build
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE)
	@cmake --build $(BUILD)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built in a build directory of its own with Debian's
# hardening flags and without the unit tests; written to $(DEB_BUILD).
deb: deps-deb
	@command -v dpkg-deb >/dev/null 2>&1 || { echo "make deb needs dpkg-deb (Debian package dpkg)"; exit 1; }
	@command -v dpkg-shlibdeps >/dev/null 2>&1 || { echo "make deb needs dpkg-shlibdeps (Debian package dpkg-dev)"; exit 1; }
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all && \
		CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
		LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
		cmake -S . -B $(DEB_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_TESTS=OFF >/dev/null
	@cmake --build $(DEB_BUILD)
	@cd $(DEB_BUILD) && cpack -G DEB >cpack.log || { cat cpack.log; exit 1; }
	@ls $(DEB_BUILD)/quendril_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
