#!/usr/bin/env bats
# The help page: alone when the program is started without arguments, after
# the banner with -h. Output is compared as files, byte for byte, since bats
# would drop the empty lines from $lines and the final line break from $output.

load helpers

BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'

# The expected page with every usage line showing the given program name.
page() {
    local text
    text="$(<"$FIXTURES/help_page.txt")"
    printf '%s\n' "${text//@PROGRAM@/"$1"}"
}

setup() {
    OUT="$BATS_TEST_TMPDIR/out"
    EXPECTED="$BATS_TEST_TMPDIR/expected"
}

@test "without arguments only the help page is printed and the run fails" {
    status=0
    "$BIN" </dev/null >"$OUT" || status=$?
    [ "$status" -eq 1 ]
    page "$BIN" >"$EXPECTED"
    diff "$EXPECTED" "$OUT"
}

@test "the usage lines show the program name exactly as it was typed" {
    status=0
    PATH="$(dirname "$BIN"):$PATH" quendril </dev/null >"$OUT" || status=$?
    [ "$status" -eq 1 ]
    page quendril >"$EXPECTED"
    diff "$EXPECTED" "$OUT"
}

@test "-h prints the banner, the help page and the free report and succeeds" {
    status=0
    "$BIN" -h </dev/null >"$OUT" || status=$?
    [ "$status" -eq 0 ]
    { printf '%s\n' "$BANNER"; page "$BIN"; printf '%s\n' "$FREE_1000"; } >"$EXPECTED"
    diff "$EXPECTED" "$OUT"
}

@test "-h after a log path and filter arguments still loads nothing" {
    log="$BATS_TEST_TMPDIR/access.log"
    printf '%s\n' '1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] "GET / HTTP/1.1" 200 5 "-" "curl/8.0" "-"' >"$log"
    status=0
    "$BIN" "$log" --status=200 -f --method=GET -h </dev/null >"$OUT" || status=$?
    [ "$status" -eq 0 ]
    { printf '%s\n' "$BANNER"; page "$BIN"; printf '%s\n' "$FREE_1000"; } >"$EXPECTED"
    diff "$EXPECTED" "$OUT"
}
