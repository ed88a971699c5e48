#!/usr/bin/env bash
# Stands in for the program in the end-to-end tests of make memcheck:
#   QUENDRIL_BIN=tests/cli/valgrind_wrapper.sh QUENDRIL_VALGRIND_TARGET=build/quendril bats ...
# Runs the real binary under valgrind with every argument and the standard
# input and output of the test. valgrind's own report goes to a log file, not
# into the output the test compares. A memory error or a leak fails the run
# with status 99, whatever the program's own status, copies the report to
# standard error and, when QUENDRIL_MEMCHECK_FAILURES names a directory,
# keeps it there. valgrind_tbb.supp beside this file suppresses the one block
# that oneTBB's worker threads still hold at exit (see there).
set -u
target=${QUENDRIL_VALGRIND_TARGET:?set QUENDRIL_VALGRIND_TARGET to the binary under test}
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp "${TMPDIR:-/tmp}/quendril-valgrind.XXXXXX")
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,possible \
    --suppressions="$here/valgrind_tbb.supp" --log-file="$log" "$target" "$@"
status=$?
if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    cat "$log" >&2
    if [ -n "${QUENDRIL_MEMCHECK_FAILURES:-}" ]; then
        cp "$log" "$QUENDRIL_MEMCHECK_FAILURES/"
    fi
    rm -f "$log"
    exit 99
fi
rm -f "$log"
exit "$status"
