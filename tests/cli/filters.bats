#!/usr/bin/env bats
# The command-line filter language, seen through the filter-result output.

load helpers

LOG="$FIXTURES/mixed_status_times_agents.log"

CROSS_MIDNIGHT_INFO="INFO: Cross-midnight pattern detected. Filter will match entries from start time until midnight AND from midnight until end time.
      Example: 22:00-06:00 matches 22:00-23:59 AND 00:00-06:00"

# The loader's lines for the eight-line fixture.
LOADED="INFO: Lade Datei: $LOG
  -> 8 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 8 Einträge insgesamt geladen."

# The filter-result block for the fixture with the given count; the hint
# line appears only when an entry passes. (Command substitution drops the
# block's final line breaks: with no hint its empty last line must be written
# out by the test.)
result_block() {
    printf '\nFILTER-ERGEBNISSE:\nGeladen: 8 Einträge\nGefiltert: %d Einträge entsprechen den Kriterien\nVerdächtige Muster: 7 automatisch erkannt\n\n' "$1"
    if [ "$1" -gt 0 ]; then
        printf 'Verwenden Sie -e für CSV-Export oder -i für interaktive Analyse.\n'
    fi
}

# Passes when the output holds the given text as one whole line.
has_line() {
    printf '%s\n' "$output" | grep -Fxq -- "$1"
}

passing_count_is() {
    has_line "Gefiltert: $1 Einträge entsprechen den Kriterien"
}

@test "a status list with an exclusion and a night range counts the one entry in both" {
    run "$BIN" "$LOG" -f "--status=200,!404" "--timerange=*-*-*-22-00-00:*-*-*-06-00-00" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
$CROSS_MIDNIGHT_INFO
$LOADED
$(result_block 1)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "a filter argument without -f selects the filter result" {
    run "$BIN" "$LOG" "--status=404" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
$LOADED
$(result_block 2)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "no entry passing leaves out the export hint" {
    run "$BIN" "$LOG" -f "--status=500" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
$LOADED
$(result_block 0)

$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "each kind selects its entries" {
    check() {
        local expected_count="$1"
        shift
        run "$BIN" "$LOG" -f "$@" </dev/null
        [ "$status" -eq 0 ] || return 1
        passing_count_is "$expected_count" || { echo "$* gave: $output"; return 1; }
    }
    check 4 "--status=200,304"
    check 6 "--status=!404"
    check 0 "--status=404,!404"
    # Addresses and methods are substrings, letters compared without case.
    check 4 "--ip=10.0.0.1"
    check 1 "--method=post"
    check 7 "--method=T,!POST"
    check 5 "--useragent=!bot,!CURL,!python"
    check 2 "--url=/API/"
    check 3 "--timerange=*-*-*-08-00-00:*-*-*-18-00-00"
    check 4 "--timerange=!*-*-*-22-00-00:*-*-*-06-00-00"
    check 6 "--annotated=true"
    check 2 "--annotated=!true"
    check 2 "--annotated=false"
    check 6 "--annotated=!false"
    check 6 "--annotation=!Scanner"
    check 1 "--annotation=sql"
    check 1 "--status=200" "--ip=10.0.0.1" "--url=api"
}

@test "bad values are reported and skipped while the good ones count" {
    run "$BIN" "$LOG" -f "--status=abc,99,404 ,304" "--Status=200" "--url" "--method=TOOLONGMETHOD" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
ERROR: Ungültiger Wert im Statuscode-Filter: abc
WARNING: Invalid status code: 99 (must be 100-599)
ERROR: Ungültiger Wert im Statuscode-Filter: 404 
WARNING: Unbekannter Filtertyp: Status
WARNING: Ungültiges Filter-Format, kein '=' gefunden: --url
WARNING: Methoden-Filterwert zu lang: TOOLONGMETHOD
$LOADED
$(result_block 1)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "bad time ranges are reported and add nothing" {
    run "$BIN" "$LOG" "--timerange=2025-13-01-00-00-00:2025-12-31-00-00-00,2025-08-31-08-00-00,2025-08-31:2025-08-31,2026-*-*-*-*-*:2025-*-*-*-*-*" "--annotated=yes" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
ERROR: Startmonat außerhalb des möglichen Bereichs: 13 (sollte 1-12 sein)
ERROR: Missing ':' separator in timerange filter
ERROR: Start year (2026) is after end year (2025)
Filter validation failed. Not adding filter.
WARNING: Ungültiger Wert für --annotated Filter: yes (nur 'true' unterstützt)
$LOADED
$(result_block 8)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "a range needing confirmation is refused at the end of standard input and the run goes on" {
    run "$BIN" "$LOG" -f "--timerange=*-*-*-08-00-00:2025-08-31-18-00-00" </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
WARNING: Start year is wildcard but end year is specific. WARNING: Start month is wildcard but end month is specific. WARNING: Start day is wildcard but end day is specific. 
Continue anyway? (1=Yes, 0=No): Filter validation failed. Not adding filter.
$LOADED
$(result_block 8)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "a range confirmed with 1 is added after the reader's complaint about a bad answer" {
    run bash -c 'printf "7\n1\n" | "$0" "$1" -f "--timerange=*-*-*-08-00-00:2025-08-31-18-00-00"' "$BIN" "$LOG"
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
WARNING: Start year is wildcard but end year is specific. WARNING: Start month is wildcard but end month is specific. WARNING: Start day is wildcard but end day is specific. 
Continue anyway? (1=Yes, 0=No): ERROR: Wert muss zwischen 0 und 1 liegen. Bitte erneut versuchen.
$LOADED
$(result_block 2)
$FREE_1000"
    [ "$output" = "$expected" ]
}

@test "debug lines appear only for filter arguments after -v" {
    run "$BIN" "$LOG" "--status=200" -v "--status=!404" "--ip=10.0.0.1" "--annotated=!false" "--timerange=*-*-*-22-00-00:*-*-*-06-00-00" </dev/null
    [ "$status" -eq 0 ]
    ! has_line "DEBUG: Filter hinzugefügt: 200"
    has_line "DEBUG: Filter hinzugefügt: !404"
    has_line "DEBUG: IP-Adressfilter hinzugefügt: 10.0.0.1"
    has_line "DEBUG: Annotations-Flag-Filter hinzugefügt: !false"
    has_line "DEBUG: Zeitraum-Filter hinzugefügt (einschließen) [Cross-Midnight]"
    # 200 from 10.0.0.1 in the night: the 06:00:00 line, which is annotated.
    passing_count_is 1
}
