#!/usr/bin/env bats
# The argument scan, the summary and filter-result modes, the memory report and
# the fatal end on a malformed line.

bats_require_minimum_version 1.5.0

load helpers

SMALL="$FIXTURES/three_requests.log"

BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'

MODES=$'\nVerfügbare Modi:
  -i    Interaktiver Modus für detaillierte Analyse
  -e    CSV-Export für Timesketch
  -f    Kommandozeilen-Filter anwenden
  -h    Vollständige Hilfe anzeigen'

FORMAT_ERROR='ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.'

VALID='203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET / HTTP/1.1" 200 1 "-" "Mozilla/5.0"'

# The loader's lines for one plain file.
loaded() {
    printf 'INFO: Lade Datei: %s\n  -> %d Einträge aus dieser Datei geladen.\nINFO: Erfolgreich %d Einträge insgesamt geladen.' "$1" "$2" "$2"
}

# The summary block for a path, a count and a number of hits.
summary() {
    printf '\nZUSAMMENFASSUNG:\nGeladen: %d Einträge aus %s\nVerdächtige Muster automatisch erkannt: %d\n%s' "$2" "$1" "$3" "$MODES"
}

# Writes n copies of a valid line into a file.
lines_file() {
    local n=$1 path=$2
    for ((i = 0; i < n; i++)); do printf '%s\n' "$VALID"; done >"$path"
}

@test "a file is summarised with its entries and pattern hits" {
    run "$BIN" "$SMALL"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
$(loaded "$SMALL" 3)
$(summary "$SMALL" 3 4)
$FREE_1000" ]
}

@test "a path that does not exist is reported and the summary shows no entries" {
    missing="$BATS_TEST_TMPDIR/nothing/here.log"
    run "$BIN" "$missing"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
ERROR: Kann Datei '$missing' nicht öffnen!
INFO: Erfolgreich 0 Einträge insgesamt geladen.
$(summary "$missing" 0 0)
$FREE_1000" ]
}

@test "a directory with one access log is summarised after both dot warnings" {
    dir="$BATS_TEST_TMPDIR/logs"
    mkdir "$dir"
    cp "$SMALL" "$dir/access.log"
    run "$BIN" "$dir"
    [ "$status" -eq 0 ]
    # The listing order is the file system's: the dot warnings may stand anywhere
    # in the directory part, everything else is fixed.
    [ "$(grep -c '^WARNING: Überspringe Datei \.\{1,2\}, unerwartete Dateisignatur$' <<<"$output")" -eq 2 ]
    grep -qx 'WARNING: Überspringe Datei \., unerwartete Dateisignatur' <<<"$output"
    grep -qx 'WARNING: Überspringe Datei \.\., unerwartete Dateisignatur' <<<"$output"
    rest=$(grep -v 'unerwartete Dateisignatur$' <<<"$output")
    [ "$rest" = "$BANNER
INFO: Lade Datei: $dir/access.log
  -> 3 Einträge aus dieser Datei geladen.
INFO: Insgesamt 1 .log Dateien verarbeitet.
INFO: Erfolgreich 3 Einträge insgesamt geladen.
$(summary "$dir" 3 4)
$FREE_1000" ]
}

@test "the first thousand entries fit the initial store" {
    lines_file 1000 "$BATS_TEST_TMPDIR/access.log"
    run "$BIN" "$BATS_TEST_TMPDIR/access.log"
    [ "$status" -eq 0 ]
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
    grep -qx 'Geladen: 1000 Einträge aus .*' <<<"$output"
}

@test "the 1001st entry grows the store by a tenth, and the free report shows it" {
    lines_file 1001 "$BATS_TEST_TMPDIR/access.log"
    run "$BIN" "$BATS_TEST_TMPDIR/access.log"
    [ "$status" -eq 0 ]
    [ "${lines[-1]}" = "DEBUG: 9926400 Bytes Speicher werden freigegeben" ]
    ! grep -q 'Dynamische' <<<"$output"
}

@test "verbose output tells every step of a load that grows twice" {
    log="$BATS_TEST_TMPDIR/access.log"
    lines_file 1101 "$log"
    run "$BIN" "$log" -v
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
DEBUG: Einzelne Datei erkannt: $log
INFO: Lade Datei: $log
DEBUG: Dynamische Speichererweiterung von 1000 auf 1100 Einträge um Faktor 1.100000
DEBUG: Speicher erfolgreich erweitert auf 9926400 Bytes
DEBUG: Dynamische Speichererweiterung von 1100 auf 1210 Einträge um Faktor 1.100000
DEBUG: Speicher erfolgreich erweitert auf 10919040 Bytes
  -> 1101 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 1101 Einträge insgesamt geladen.
DEBUG: Prüfe 1101 Einträge auf verdächtige Muster...
DEBUG: Analyse abgeschlossen. 0 verdächtige Muster erkannt.
DEBUG: Aktueller Speicherverbrauch: 10919040 Bytes für 1210 Einträge
$(summary "$log" 1101 0)

DEBUG: 10919040 Bytes Speicher werden freigegeben" ]
}

@test "a malformed line that meets a full store grows it before its message, plain or gzip" {
    log="$BATS_TEST_TMPDIR/access.log"
    lines_file 1000 "$log"
    echo garbage >>"$log"
    gzip -c "$log" >"$log.gz"
    for threads in 1 8; do
        for path in "$log" "$log.gz"; do
            if [ "$path" = "$log" ]; then opened="INFO: Lade Datei: $path"; else opened="INFO: Dekomprimiere Datei: $path"; fi
            QUENDRIL_THREADS=$threads run --separate-stderr "$BIN" "$path" -v
            [ "$status" -eq 1 ]
            [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$path', Zeile 1001." ]
            [ "$output" = "$BANNER
DEBUG: Einzelne Datei erkannt: $path
$opened
DEBUG: Dynamische Speichererweiterung von 1000 auf 1100 Einträge um Faktor 1.100000
DEBUG: Speicher erfolgreich erweitert auf 9926400 Bytes
$FORMAT_ERROR
Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]
Logeintrag: garbage

DEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben.

DEBUG: 9926400 Bytes Speicher werden freigegeben" ]
            QUENDRIL_THREADS=$threads run "$BIN" "$path"
            [ "$status" -eq 1 ]
            [ "${lines[-1]}" = "DEBUG: 9926400 Bytes Speicher werden freigegeben" ]
        done
    done
}

@test "a later --input= path replaces the first argument" {
    run "$BIN" "$BATS_TEST_TMPDIR/not-this.log" --input="$SMALL"
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
$(loaded "$SMALL" 3)
$(summary "$SMALL" 3 4)
$FREE_1000" ]
}

@test "-v applies only to the arguments after it" {
    run "$BIN" --input="$BATS_TEST_TMPDIR/first.log" -v --input="$SMALL"
    [ "$status" -eq 0 ]
    [ "${lines[1]}" = "DEBUG: Path set via --input flag: $SMALL" ]
    [ "$(grep -c 'Path set via' <<<"$output")" -eq 1 ]
    grep -qx "Geladen: 3 Einträge aus $SMALL" <<<"$output"
}

@test "unknown arguments are ignored without a message" {
    run "$BIN" "$SMALL" -x foo -
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
$(loaded "$SMALL" 3)
$(summary "$SMALL" 3 4)
$FREE_1000" ]
}

@test "a path after -i is taken, and -v before it says so" {
    empty="$BATS_TEST_TMPDIR/empty.log"
    : >"$empty"
    run "$BIN" -v -i "$empty" </dev/null
    [ "$status" -eq 1 ]
    [ "$output" = "$BANNER
DEBUG: Path set via -i flag: $empty
DEBUG: Einzelne Datei erkannt: $empty
INFO: Lade Datei: $empty
  -> 0 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 0 Einträge insgesamt geladen.
DEBUG: Prüfe 0 Einträge auf verdächtige Muster...
DEBUG: Analyse abgeschlossen. 0 verdächtige Muster erkannt.
DEBUG: Aktueller Speicherverbrauch: 9024000 Bytes für 1000 Einträge
ERROR: Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.
$FREE_1000" ]
}

@test "-v after -i and its path prints no path line" {
    empty="$BATS_TEST_TMPDIR/empty.log"
    : >"$empty"
    run "$BIN" -i "$empty" -v </dev/null
    [ "$status" -eq 1 ]
    ! grep -q 'Path set via' <<<"$output"
    grep -qx "INFO: Lade Datei: $empty" <<<"$output"
}

@test "-i with a path loads that path instead of the default" {
    run "$BIN" -i "$SMALL" </dev/null
    [ "$status" -eq 0 ]
    grep -qx "INFO: Lade Datei: $SMALL" <<<"$output"
    ! grep -q '/var/log/nginx' <<<"$output"
}

@test "-i with -e is refused before anything is loaded" {
    run "$BIN" "$SMALL" -i -e name </dev/null
    [ "$status" -eq 1 ]
    [ "$output" = "$BANNER
ERROR: Nur ein Hauptmodus kann gleichzeitig verwendet werden (-i, -e, oder -f).
Verwenden Sie $BIN -h für Details.
$FREE_1000" ]
}

@test "-e with a name writes that CSV file of the filtered entries" {
    cd "$BATS_TEST_TMPDIR"
    run "$BIN" "$SMALL" -e audit -f --status=403 </dev/null
    [ "$status" -eq 0 ]
    [ -f audit.csv ]
    [ "$(wc -l <audit.csv)" -eq 2 ]
    [ "$(head -n 1 audit.csv)" = "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag" ]
    grep -q '198.51.100.23' audit.csv
    grep -qx "INFO: 1 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'audit.csv' exportiert." <<<"$output"
}

@test "-e followed by -v asks for the name and turns verbose on" {
    cd "$BATS_TEST_TMPDIR"
    run "$BIN" "$SMALL" -e -v <<<"asked"
    [ "$status" -eq 0 ]
    [ -f asked.csv ]
    [ ! -f -v.csv ]
    grep -q '^Dateiname für Timesketch-Export eingeben (ohne .csv): ' <<<"$output"
    grep -qx "DEBUG: Prüfe 3 Einträge auf verdächtige Muster..." <<<"$output"
}

@test "-f with filter arguments prints the filter result" {
    run "$BIN" "$SMALL" -f --status=200
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
$(loaded "$SMALL" 3)

FILTER-ERGEBNISSE:
Geladen: 3 Einträge
Gefiltert: 2 Einträge entsprechen den Kriterien
Verdächtige Muster: 4 automatisch erkannt

Verwenden Sie -e für CSV-Export oder -i für interaktive Analyse.
$FREE_1000" ]
}

@test "-f takes --input= among its arguments and a lone filter argument needs no -f" {
    run "$BIN" -v -f --input="$SMALL" --status=404
    [ "$status" -eq 0 ]
    [ "${lines[1]}" = "DEBUG: Path overridden via --input flag: $SMALL" ]
    run "$BIN" "$SMALL" --status=404
    [ "$status" -eq 0 ]
    [ "$output" = "$BANNER
$(loaded "$SMALL" 3)

FILTER-ERGEBNISSE:
Geladen: 3 Einträge
Gefiltert: 0 Einträge entsprechen den Kriterien
Verdächtige Muster: 4 automatisch erkannt

$FREE_1000" ]
}

@test "-h loads nothing and ends with status 0" {
    run "$BIN" "$SMALL" --status=200 -h
    [ "$status" -eq 0 ]
    [ "${lines[0]}" = "NGINX QUENDRIL - Advanced Log Analysis Tool" ]
    ! grep -q 'INFO: Lade Datei' <<<"$output"
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
}

# Runs the binary on a file holding one valid line and then the given line, and
# expects that line's message, the free report and status 1.
expect_malformed() {
    local line=$1 message=$2
    log="$BATS_TEST_TMPDIR/access.log"
    printf '%s\n%s\n' "$VALID" "$line" >"$log"
    run --separate-stderr "$BIN" "$log"
    [ "$status" -eq 1 ]
    # Where the line stands goes to standard error, the message stays.
    [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$log', Zeile 2." ]
    [ "$output" = "$BANNER
INFO: Lade Datei: $log
$FORMAT_ERROR
$message
Logeintrag: $line

$FREE_1000" ]
}

@test "a line without its time ends the run with the timestamp message" {
    expect_malformed '203.0.113.7 - - 17/May/2025:10:05:03 "GET / HTTP/1.1" 200 1 "-" "UA"' \
        'Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]'
}

@test "a blank line ends the run with the timestamp message" {
    expect_malformed '' 'Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]'
}

@test "a request without quotes ends the run with the method message" {
    expect_malformed '203.0.113.7 - - [17/May/2025:10:05:03 +0200] GET / HTTP/1.1 200 1 "-" "UA"' \
        'Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten. Diese steht innerhalb eines Strings zusammen mit dem URL-Pfad:
"GET /.git/config HTTP/1.1"'
}

@test "a dash as byte count ends the run with the referrer message" {
    expect_malformed '203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET / HTTP/1.1" 200 - "-" "UA"' \
        'Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.'
}

@test "an unquoted user agent ends the run with the user-agent message" {
    expect_malformed '203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET / HTTP/1.1" 200 1 "-" Mozilla' \
        'Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines Strings:
"Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html)"'
}

@test "a malformed line under -v says the program ends before the free report" {
    log="$BATS_TEST_TMPDIR/access.log"
    printf '\n' >"$log"
    run "$BIN" "$log" -v
    [ "$status" -eq 1 ]
    [ "${lines[-2]}" = "DEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben." ]
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
}
