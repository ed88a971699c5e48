#!/usr/bin/env bats
# The progress line of a long load: on standard error, only on a terminal,
# erased before anything else is printed. script(1) gives the run a terminal.

load helpers

setup() {
    cd "$BATS_TEST_TMPDIR"
    command -v script >/dev/null || skip "script (Debian package bsdutils) is missing"
    for i in $(seq 1 3000); do
        printf '10.0.0.%d - - [14/Sep/2025:08:00:00 +0000] "GET /p/%d HTTP/1.1" 200 5 "-" "Mozilla/5.0"\n' $((i % 250)) "$i"
    done >big.log
}

# Runs the program on a terminal; the typescript, without script's own lines
# and with the terminal's CR LF line ends back to LF, goes to typescript.txt.
on_terminal() {
    script -qec "$*" raw.txt >/dev/null </dev/null || true
    sed '1d;$d' raw.txt | sed 's/\r$//' >typescript.txt
}

PROGRESS=$'\r\033\[K'"Lade big.log +[0-9]+ % \| [0-9.]+ Zeilen \| [0-9.]+ Zeilen/s"

@test "a long load shows its progress on a terminal and erases it before the next line" {
    on_terminal QUENDRIL_PROGRESS_DELAY_MS=0 QUENDRIL_THREADS=1 "$BIN" big.log
    grep -Eq "$PROGRESS" typescript.txt
    # Each drawing is erased right before the next printed text.
    run sed -E "s#($PROGRESS)+"$'\r\033\\[K'"##g" typescript.txt
    "$BIN" big.log >plain.txt 2>&1
    [ "$output" = "$(cat plain.txt)" ]
}

@test "no progress line when standard error is not a terminal or the load is short" {
    QUENDRIL_PROGRESS_DELAY_MS=0 "$BIN" big.log >out.txt 2>err.txt
    [ ! -s err.txt ]
    on_terminal "$BIN" big.log
    ! grep -q 'Zeilen/s' typescript.txt
}

@test "a load that ends with a malformed line erases the progress line before the message" {
    echo 'kaputt' >>big.log
    on_terminal QUENDRIL_PROGRESS_DELAY_MS=0 QUENDRIL_THREADS=1 "$BIN" big.log
    grep -Eq "$PROGRESS" typescript.txt
    grep -q $'Zeilen/s\r\033\\[KERROR: Unerwartetes Log-Format' typescript.txt
}

@test "the progress line escapes a file name's control bytes even when standard output is redirected" {
    name=$'\e]0;PWNED\a.log'
    cp big.log "$name"
    # Standard output goes to a file; only standard error is the terminal.
    RUN_BIN=$BIN NAME=$name script -qec 'QUENDRIL_PROGRESS_DELAY_MS=0 QUENDRIL_THREADS=1 "$RUN_BIN" "$NAME" >out.txt' \
        raw.txt >/dev/null </dev/null || true
    grep -Fq 'Lade \x1B]0;PWNED\x07.log' raw.txt
    ! grep -q $'\e]0;PWNED' raw.txt
    # The redirected output keeps the name's own bytes.
    grep -qF "INFO: Lade Datei: $name" out.txt
}

@test "the progress line never wraps, however narrow the terminal" {
    on_terminal "stty cols 30; QUENDRIL_PROGRESS_DELAY_MS=0 QUENDRIL_THREADS=1 $BIN big.log"
    drawn=$(grep -o $'\r\033\\[K[^\r]*' typescript.txt | grep -v '^.\{3\}$' | head -n 1)
    [ -n "$drawn" ]
    # Three bytes of the erase sequence and the carriage return, then at most
    # one column less than the terminal has.
    [ "${#drawn}" -le $((4 + 29)) ]
}
