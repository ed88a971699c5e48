#!/usr/bin/env bats
# The manual page: well-formed roff, rendered by man, and in step with what
# the program does.

load helpers

# The page as man shows it, one paragraph a line, so that a quoted message
# stands whole on one line. Read from standard input, since man may read files
# as a user of its own, who need not reach the source tree.
# The page is German: outside a UTF-8 locale man writes its umlauts as ASCII
# stand-ins, and the quotes below would not be found.
render_wide() {
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l - <"$MANPAGE" 2>&1 | LC_ALL=C.UTF-8 col -bx
}

@test "the manual page passes the roff checks without a single remark" {
    if ! command -v mandoc >/dev/null && ! command -v groff >/dev/null; then
        echo "checking the manual page needs mandoc (Debian package mandoc) or groff (Debian package groff-base)"
        return 1
    fi
    if command -v mandoc >/dev/null; then
        run mandoc -T lint "$MANPAGE"
        echo "$output"
        [ "$status" -eq 0 ]
        [ -z "$output" ]
    fi
    if command -v groff >/dev/null; then
        run groff -man -ww -z "$MANPAGE"
        echo "$output"
        [ "$status" -eq 0 ]
        [ -z "$output" ]
    fi
}

@test "man renders the page with its sections in order" {
    command -v man >/dev/null || { echo "rendering the manual page needs man (Debian package man-db)"; return 1; }
    run render_wide
    [ "$status" -eq 0 ]
    headings=$(grep -E '^[A-Z][A-Z ]+$' <<<"$output")
    expected="NAME
SYNOPSIS
DESCRIPTION
OPTIONS
FILTERS
THE INTERACTIVE MENU
CSV EXPORT
NGINX CONFIGURATION
FILES
ENVIRONMENT
EXIT STATUS
EXAMPLES
SEE ALSO"
    diff <(echo "$expected") <(echo "$headings")
}

@test "every flag and every filter kind of the help page has an entry of its own" {
    run "$BIN" -h
    [ "$status" -eq 0 ]
    # The filter kinds stand before the block of further options.
    basic=${output%%Erweiterte Optionen:*}
    further=${output#*Erweiterte Optionen:}
    kinds=$(grep -oE '^  --[a-z]+=' <<<"$basic" | sed 's/^  //' | sort -u)
    [ "$(wc -l <<<"$kinds")" -eq 8 ]
    flags=$(grep -oE '^  -[a-z] ' <<<"$basic" | tr -d ' ' | sort -u)
    [ "$(wc -l <<<"$flags")" -eq 5 ]
    options=$(grep -oE '^  --[a-z-]+=?' <<<"$further" | sed 's/^  //' | sort -u)
    grep -qx -- '--report=' <<<"$options"
    page=$(render_wide)
    # An entry of a list is a line of its own that begins with its name.
    for name in $kinds $flags $options --input=; do
        grep -qE "^ +${name}" <<<"$page" || { echo "no entry for $name"; return 1; }
    done
}

@test "the CSV header of the page is the one the export writes" {
    cd "$BATS_TEST_TMPDIR"
    run "$BIN" "$ROOT/examples/logs/access.log" -e kopf
    [ "$status" -eq 0 ]
    header=$(render_wide | grep -A1 '^ *datetime,message,' | tr -d ' \n')
    [ "$header" = "$(head -n 1 kopf.csv)" ]
}

# Each case: the arguments of a run, then a line of its output that the page
# quotes. The page must quote the program's message exactly.
@test "the messages the page quotes are those the program prints" {
    page=$(render_wide)
    empty="$BATS_TEST_TMPDIR/leer"
    mkdir "$empty"
    bad="$BATS_TEST_TMPDIR/kaputt.log"
    echo 'no log line' >"$bad"
    cases=(
        "$empty -i -e|ERROR: Nur ein Hauptmodus kann gleichzeitig verwendet werden (-i, -e, oder -f)."
        "$empty --status=600|WARNING: Invalid status code: 600 (must be 100-599)"
        "$empty --status=abc|ERROR: Ungültiger Wert im Statuscode-Filter: abc"
        "$empty --Status=200|WARNING: Unbekannter Filtertyp: Status"
        "$empty --timerange=2025-13-01-00-00-00:2025-12-01-00-00-00|ERROR: Startmonat außerhalb des möglichen Bereichs: 13 (sollte 1-12 sein)"
        "$empty --timerange=x|ERROR: Missing ':' separator in timerange filter"
        "$empty --timerange=2026-*-*-*-*-*:2025-*-*-*-*-*|ERROR: Start year (2026) is after end year (2025)"
        "$empty --timerange=*-*-*-22-00-00:*-*-*-06-00-00|INFO: Cross-midnight pattern detected. Filter will match entries from start time until midnight AND from midnight until end time."
        "-i $empty|ERROR: Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate."
        "$bad|ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel."
        "$empty|DEBUG: 9024000 Bytes Speicher werden freigegeben"
    )
    for case in "${cases[@]}"; do
        read -ra args <<<"${case%%|*}"
        message=${case#*|}
        run "$BIN" "${args[@]}" </dev/null
        grep -qxF -- "$message" <<<"$output" || { echo "the program did not print: $message"; echo "$output"; return 1; }
        grep -qF -- "$message" <<<"$page" || { echo "the page does not quote: $message"; return 1; }
    done
}

@test "the prompts the page quotes are those the program shows" {
    page=$(render_wide)
    cd "$BATS_TEST_TMPDIR"
    run "$BIN" "$ROOT/examples/logs/access.log" -e </dev/null
    grep -qF 'Dateiname für Timesketch-Export eingeben (ohne .csv): ' <<<"$output"
    grep -qF 'Dateiname für Timesketch-Export eingeben (ohne .csv):' <<<"$page"
    run "$BIN" "$ROOT/examples/logs/access.log" "--timerange=*-*-*-*-*-*:2025-*-*-*-*-*" </dev/null
    grep -qF 'Continue anyway? (1=Yes, 0=No): ' <<<"$output"
    grep -qF 'Continue anyway? (1=Yes, 0=No):' <<<"$page"
}
