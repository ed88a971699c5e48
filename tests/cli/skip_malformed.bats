#!/usr/bin/env bats
# --skip-malformed: lines that no format of their file reads, blank ones too,
# are skipped and counted instead of ending the run; the first ten of each
# file are named on standard error, then the file's count.

bats_require_minimum_version 1.5.0

load helpers

VALID='192.0.2.1 - - [31/Aug/2025:00:11:42 +0000] "GET / HTTP/1.1" 200 1 "-" "a"'

setup() {
    cd "$BATS_TEST_TMPDIR"
}

@test "a mixed file loads its good lines and names the others by file and line, alike at 1 and 8 threads" {
    {
        echo "$VALID"
        echo
        printf 'garbage\x1b[31m\n'
        echo "$VALID"
        echo "${VALID/ 200 1 / 200 - }"
    } >mixed.log
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" mixed.log --skip-malformed
        [ "$stderr" = "WARNING: Überspringe fehlerhafte Zeile mixed.log:2: 
WARNING: Überspringe fehlerhafte Zeile mixed.log:3: garbage"$'\x1b'"[31m
WARNING: Überspringe fehlerhafte Zeile mixed.log:5: ${VALID/ 200 1 / 200 - }
WARNING: 3 fehlerhafte Zeilen in mixed.log übersprungen." ]
        [[ "$output" == *"  -> 2 Einträge aus dieser Datei geladen."* ]]
        [[ "$output" == *$'Geladen: 2 Einträge aus mixed.log\nÜbersprungen: 3 fehlerhafte Zeilen\n'* ]]
    done
    # On a terminal the line is shown escaped, as log text is elsewhere.
    run -0 script -qec "$BIN mixed.log --skip-malformed 2>&1 >/dev/null" /dev/null
    [[ "$output" == *'mixed.log:3: garbage\x1B[31m'* ]]
    # Without the option the design's end stays.
    run -1 "$BIN" mixed.log
}

@test "ten skipped lines of each file are named, the rest counted, in a directory of plain and gzip files" {
    mkdir logs
    {
        for i in $(seq 1 30); do
            if ((i % 2 == 0)); then echo "bad $i"; else echo "$VALID"; fi
        done
    } >logs/access.log
    { echo "$VALID"; echo "bad gz"; } | gzip -c >logs/access.log.1.gz
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" logs --skip-malformed -f --status=200
        [ "$(grep -c 'Überspringe fehlerhafte Zeile logs/access.log:' <<<"$stderr")" -eq 10 ]
        grep -qx 'WARNING: Überspringe fehlerhafte Zeile logs/access.log:20: bad 20' <<<"$stderr"
        ! grep -q 'access.log:22:' <<<"$stderr"
        grep -qx 'WARNING: 15 fehlerhafte Zeilen in logs/access.log übersprungen.' <<<"$stderr"
        grep -qx 'WARNING: Überspringe fehlerhafte Zeile logs/access.log.1.gz:2: bad gz' <<<"$stderr"
        grep -qx 'WARNING: 1 fehlerhafte Zeilen in logs/access.log.1.gz übersprungen.' <<<"$stderr"
        [[ "$output" == *$'Geladen: 16 Einträge\nÜbersprungen: 16 fehlerhafte Zeilen\nGefiltert: 16 Einträge'* ]]
    done
}

@test "--log-format lines are skipped too, and -v and the report's head count them" {
    { echo "$VALID"; echo "$VALID x"; echo; } >f.log
    run -0 --separate-stderr "$BIN" f.log --log-format=combined --skip-malformed -v --report=page
    [ "$stderr" = "WARNING: Überspringe fehlerhafte Zeile f.log:2: $VALID x
WARNING: Überspringe fehlerhafte Zeile f.log:3: 
WARNING: 2 fehlerhafte Zeilen in f.log übersprungen.
INFO: HTML-Bericht nach 'page.html' geschrieben." ]
    grep -qx 'DEBUG: 2 fehlerhafte Zeilen übersprungen' <<<"$output"
    grep -qF '<tr><th>Übersprungen</th><td><span id="uebersprungen">2</span> fehlerhafte Zeilen</td></tr>' page.html
    # Without the option the page has no such row, and the run ends.
    echo "$VALID" >ok.log
    run -0 "$BIN" ok.log --report=plain
    ! grep -q uebersprungen plain.html
    run -1 --separate-stderr "$BIN" f.log --log-format=combined
    [[ "$output" == *"ERROR: Unerwartetes Log-Format in Datei 'f.log', Zeile 2. Der Logeintrag passt zu keinem"* ]]
}
