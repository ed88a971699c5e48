#!/usr/bin/env bats
# Choosing and reading the input files: directory name rules, gzip files whole,
# damaged and odd, long lines and inputs that are no logs at all.

bats_require_minimum_version 1.5.0

load helpers

BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'

LINE='203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET /index.html HTTP/1.1" 200 5120 "-" "Mozilla/5.0"'
PROBE='198.51.100.23 - - [17/May/2025:10:05:04 +0200] "GET /.git/config HTTP/1.1" 403 162 "-" "curl/8.5.0"'

# The summary block for a path, a count and a number of hits.
summary() {
    printf '\nZUSAMMENFASSUNG:\nGeladen: %d Einträge aus %s\nVerdächtige Muster automatisch erkannt: %d\n' "$2" "$1" "$3"
    printf '\nVerfügbare Modi:\n  -i    Interaktiver Modus für detaillierte Analyse\n  -e    CSV-Export für Timesketch\n'
    printf '  -f    Kommandozeilen-Filter anwenden\n  -h    Vollständige Hilfe anzeigen'
}

# The whole run of a single gzip path: its lines between the banner and the summary.
gz_run() {
    local path=$1 count=$2 hits=$3 warning=$4
    printf '%s\nINFO: Dekomprimiere Datei: %s\n' "$BANNER" "$path"
    if [ -n "$warning" ]; then
        printf 'WARNING: Datei %s konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.\n' "$path"
    fi
    printf ' -> %d Einträge aus dieser Datei geladen.\nINFO: Erfolgreich %d Einträge insgesamt geladen.\n' "$count" "$count"
    summary "$path" "$count" "$hits"
    printf '\n%s' "$FREE_1000"
}

sorted() { LC_ALL=C sort <<<"$1"; }

@test "a directory loads its logs by name and skips the rest" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir" "$dir/sub.log"
    printf '%s\n%s\n' "$LINE" "$PROBE" >"$dir/access.log"
    printf '%s\n' "$LINE" >"$dir/access.log.1"
    printf '%s\n%s\n' "$LINE" "$PROBE" | gzip -c >"$dir/access.log.2.gz"
    printf '%s\n' "$LINE" >"$dir/other.gz"
    printf 'not a log\n' >"$dir/notes.txt"
    printf 'not a log\n' >"$dir/.hidden.log"
    printf 'not a log\n' >"$dir/error.log"
    printf 'not a log\n' | gzip -c >"$dir/error.log.1.gz"
    run "$BIN" "$dir"
    [ "$status" -eq 0 ]

    # The directory part comes in listing order: compare it as a sorted list,
    # then check what must stand together.
    expected="WARNING: Überspringe Datei ., unerwartete Dateisignatur
WARNING: Überspringe Datei .., unerwartete Dateisignatur
INFO: Lade Datei: $dir/access.log
  -> 2 Einträge aus dieser Datei geladen.
INFO: Lade Datei: $dir/access.log.1
  -> 1 Einträge aus dieser Datei geladen.
INFO: Dekomprimiere Datei: $dir/access.log.2.gz
 -> 2 Einträge aus dieser Datei geladen.
INFO: Dekomprimiere Datei: $dir/other.gz
WARNING: Datei $dir/other.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.
 -> 0 Einträge aus dieser Datei geladen.
WARNING: Überspringe Datei error.log, vermutlich Errorlog
INFO: Error-Logs werden in dieser Version nicht unterstützt.
WARNING: Überspringe Datei error.log.1.gz, vermutlich Errorlog
INFO: Error-Logs werden in dieser Version nicht unterstützt.
INFO: Lade Datei: $dir/sub.log
WARNING: Datei $dir/sub.log konnte nicht vollständig gelesen werden, nur der lesbare Teil wird geladen.
  -> 0 Einträge aus dieser Datei geladen."
    part=$(sed -n '3,/^INFO: Insgesamt/p' <<<"$output" | sed '$d')
    [ "$(sorted "$part")" = "$(sorted "$expected")" ]
    grep -A1 -x "INFO: Dekomprimiere Datei: $dir/access.log.2.gz" <<<"$output" | tail -n 1 | grep -qx ' -> 2 Einträge aus dieser Datei geladen.'
    grep -A1 -x "INFO: Lade Datei: $dir/access.log" <<<"$output" | tail -n 1 | grep -qx '  -> 2 Einträge aus dieser Datei geladen.'
    grep -A1 -x 'WARNING: Überspringe Datei error.log, vermutlich Errorlog' <<<"$output" | tail -n 1 | grep -qx 'INFO: Error-Logs werden in dieser Version nicht unterstützt.'

    tail_part=$(sed -n '/^INFO: Insgesamt/,$p' <<<"$output")
    [ "$tail_part" = "INFO: Insgesamt 5 .log Dateien verarbeitet.
INFO: Erfolgreich 5 Einträge insgesamt geladen.
$(summary "$dir" 5 6)
$FREE_1000" ]
    [ "${lines[0]}" = "NGINX QUENDRIL - Advanced Log Analysis Tool" ]
}

@test "a directory path with a trailing slash is joined without a second one" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    printf '%s\n' "$LINE" >"$dir/access.log"
    run "$BIN" "$dir/"
    [ "$status" -eq 0 ]
    grep -qx "INFO: Lade Datei: $dir/access.log" <<<"$output"
    grep -qx "Geladen: 1 Einträge aus $dir/" <<<"$output"
}

@test "a directory of error logs only warns that it holds no log" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    printf '%s\n' "$LINE" >"$dir/error.log"
    run "$BIN" "$dir"
    [ "$status" -eq 0 ]
    [ "$(grep -c 'unerwartete Dateisignatur$' <<<"$output")" -eq 2 ]
    [ "$(grep -v 'unerwartete Dateisignatur$' <<<"$output")" = "$BANNER
WARNING: Überspringe Datei error.log, vermutlich Errorlog
INFO: Error-Logs werden in dieser Version nicht unterstützt.
WARNING: Keine .log Dateien im Verzeichnis gefunden.
    Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren
INFO: Erfolgreich 0 Einträge insgesamt geladen.
$(summary "$dir" 0 0)
$FREE_1000" ]
}

@test "verbose output names the directory before the search" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    run "$BIN" -v --input="$dir"
    [ "$status" -eq 0 ]
    [ "${lines[1]}" = "DEBUG: Path set via --input flag: $dir" ]
    [ "${lines[2]}" = "DEBUG: Verzeichnis erkannt: $dir" ]
    [ "${lines[3]}" = "DEBUG: Suche nach .log Dateien..." ]
}

@test "a directory that cannot be read ends the load without a total" {
    [ "$(id -u)" -ne 0 ] || skip "root reads every directory"
    dir="$BATS_TEST_TMPDIR/locked"
    mkdir "$dir"
    chmod 000 "$dir"
    run "$BIN" "$dir"
    chmod 755 "$dir"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
ERROR: Kann Verzeichnis '$dir' nicht öffnen!
$(summary "$dir" 0 0)
$FREE_1000" ]
}

@test "a single gzip file is unpacked and loaded" {
    gz="$BATS_TEST_TMPDIR/access.log.3.gz"
    printf '%s\n%s\n' "$LINE" "$PROBE" | gzip -c >"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 2 3)" ]
}

@test "every member of a concatenated gzip file is loaded" {
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    printf '%s\n' "$LINE" | gzip -c >"$BATS_TEST_TMPDIR/a.gz"
    printf '%s\n%s\n' "$PROBE" "$LINE" | gzip -c >"$BATS_TEST_TMPDIR/b.gz"
    cat "$BATS_TEST_TMPDIR/a.gz" "$BATS_TEST_TMPDIR/b.gz" >"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 3 3)" ]
}

@test "a truncated gzip file loads the whole lines before its cut" {
    command -v python3 >/dev/null 2>&1 || skip "python3 is needed to count the decodable lines"
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    for i in $(seq 1 900); do printf '%s\n' "${LINE/index/page$i}"; done | gzip -1 -c >"$BATS_TEST_TMPDIR/full.gz"
    head -c $(($(stat -c %s "$BATS_TEST_TMPDIR/full.gz") / 2)) "$BATS_TEST_TMPDIR/full.gz" >"$gz"
    # The cut falls inside a line: that piece of a line is no line of the log.
    whole=$(python3 -c 'import sys, zlib; print(zlib.decompressobj(31).decompress(open(sys.argv[1], "rb").read()).count(b"\n"))' "$gz")
    [ "$whole" -gt 100 ]
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" "$whole" 0)" ]
}

@test "a gzip file cut at a line end loads all lines before the cut" {
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    printf '%s\n%s\n' "$LINE" "$PROBE" | gzip -c >"$BATS_TEST_TMPDIR/one.gz"
    # A second member cut inside its header: the first member stays whole.
    printf '%s\n' "$LINE" | gzip -c | head -c 6 >"$BATS_TEST_TMPDIR/cut.gz"
    cat "$BATS_TEST_TMPDIR/one.gz" "$BATS_TEST_TMPDIR/cut.gz" >"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 2 3)" ]
}

@test "garbage after a gzip member is reported and the member is kept" {
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    printf '%s\n' "$PROBE" | gzip -c >"$gz"
    printf 'this is not gzip' >>"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 1 3 warn)" ]
}

@test "zero padding after a gzip member is reported and the member is kept" {
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    printf '%s\n' "$PROBE" | gzip -c >"$gz"
    head -c 1024 /dev/zero >>"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 1 3 warn)" ]
}

@test "a plain text file named .gz is reported and loads nothing" {
    gz="$BATS_TEST_TMPDIR/fake.gz"
    printf '%s\n' "$LINE" >"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 0 0 warn)" ]
}

@test "an empty gzip file loads nothing without a warning" {
    gz="$BATS_TEST_TMPDIR/empty.gz"
    : >"$gz"
    run "$BIN" "$gz"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$gz" 0 0)" ]
}

@test "a path with .gz in a directory name is read as gzip" {
    mkdir "$BATS_TEST_TMPDIR/old.gz.d"
    log="$BATS_TEST_TMPDIR/old.gz.d/access.log"
    printf '%s\n' "$LINE" | gzip -c >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 0 ]
    [ "$output" = "$(gz_run "$log" 1 0)" ]
}

@test "an empty file loads nothing and still prints its count line" {
    log="$BATS_TEST_TMPDIR/access.log"
    : >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
INFO: Lade Datei: $log
  -> 0 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 0 Einträge insgesamt geladen.
$(summary "$log" 0 0)
$FREE_1000" ]
}

@test "a one-megabyte request is parsed as one line" {
    log="$BATS_TEST_TMPDIR/access.log"
    long=$(head -c 1048576 /dev/zero | tr '\0' 'A')
    {
        printf '%s\n' "$LINE"
        printf '198.51.100.23 - - [17/May/2025:10:05:04 +0200] "GET /%s HTTP/1.1" 414 0 "-" "Mozilla/5.0"\n' "$long"
        printf '%s\n' "$LINE"
    } >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
INFO: Lade Datei: $log
  -> 3 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 3 Einträge insgesamt geladen.
$(summary "$log" 3 1)
$FREE_1000" ]
}

@test "a file whose last line has no line break loads that line" {
    log="$BATS_TEST_TMPDIR/access.log"
    printf '%s\n%s' "$LINE" "$PROBE" >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 0 ]
    grep -qx '  -> 2 Einträge aus dieser Datei geladen.' <<<"$output"
    grep -qx 'Verdächtige Muster automatisch erkannt: 3' <<<"$output"
}

@test "binary garbage starting with a NUL byte ends the run with an empty echo" {
    log="$BATS_TEST_TMPDIR/access.log"
    printf '\000\001\002\377\376garbage "[" \n' >"$log"
    run --separate-stderr "$BIN" "$log"
    [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$log', Zeile 1." ]
    [ "$status" -eq 1 ]
    [ "$output" = "$BANNER
INFO: Lade Datei: $log
ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.
Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]
Logeintrag: 
$FREE_1000" ]
}

@test "a binary file is refused with its first line echoed" {
    log="$BATS_TEST_TMPDIR/access.log"
    printf '\211PNG\r\n\032\n' >"$log"
    run --separate-stderr "$BIN" "$log"
    [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$log', Zeile 1." ]
    [ "$status" -eq 1 ]
    [ "$output" = "$BANNER
INFO: Lade Datei: $log
ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.
Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]
Logeintrag: "$'\211PNG\r'"

$FREE_1000" ]
}

@test "random bytes end the run without a crash" {
    log="$BATS_TEST_TMPDIR/access.log"
    # Fixed bytes from a seeded generator keep the run repeatable.
    awk 'BEGIN { srand(7); for (i = 0; i < 200000; i++) printf "%c", int(rand() * 255) + 1 }' >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 1 ]
    grep -q '^ERROR: Unerwartetes Log-Format' <<<"$output"
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
}

@test "a subdirectory named like a gzip file loads nothing" {
    mkdir "$BATS_TEST_TMPDIR/nginx" "$BATS_TEST_TMPDIR/nginx/old.gz"
    run "$BIN" "$BATS_TEST_TMPDIR/nginx"
    [ "$status" -eq 0 ]
    grep -qx "INFO: Dekomprimiere Datei: $BATS_TEST_TMPDIR/nginx/old.gz" <<<"$output"
    grep -qx 'INFO: Insgesamt 1 .log Dateien verarbeitet.' <<<"$output"
    grep -qx 'INFO: Erfolgreich 0 Einträge insgesamt geladen.' <<<"$output"
}

@test "the sample access log loads whole once its dash byte counts are made 0" {
    [ -f "$APACHE_LOGS" ] || skip "the sample access log is not there"
    log="$BATS_TEST_TMPDIR/apache.log"
    awk '{ if ($10 == "-") $10 = "0"; print }' "$APACHE_LOGS" >"$log"
    run "$BIN" "$log"
    [ "$status" -eq 0 ]
    grep -qx '  -> 10000 Einträge aus dieser Datei geladen.' <<<"$output"
    [ "${lines[-1]}" = "DEBUG: 97558464 Bytes Speicher werden freigegeben" ]
}
