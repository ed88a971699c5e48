#!/usr/bin/env bats
# The Timesketch CSV export of the -e mode. (bats leaves empty lines out of
# $lines, so the export's lines follow the four loader lines directly.)

load helpers

HEADER='datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag'
PROMPT='Dateiname für Timesketch-Export eingeben (ohne .csv): '

# The file with each parsing timestamp (the only column with a blank between
# date and time) replaced by TS, since it is the clock time of the run.
normalised() {
    sed -E 's/"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"/"TS"/' "$1"
}

setup() {
    cd "$BATS_TEST_TMPDIR"
    TWO="$FIXTURES/export_two_lines.log"
}

@test "the export writes the header and one exact row per entry, labels as a tag list" {
    run "$BIN" "$TWO" -e bericht </dev/null
    [ "$status" -eq 0 ]
    expected="
NGINX QUENDRIL - Advanced Log Analysis Tool
INFO: Lade Datei: $TWO
  -> 2 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 2 Einträge insgesamt geladen.

INFO: Schreibe Datei bericht.csv...
INFO: 2 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'bericht.csv' exportiert.
$FREE_1000"
    [ "$output" = "$expected" ]
    expected_file="$HEADER
\"2025-08-31T00:11:42+02:00\",\"$TWO\",\"NGINX Audit Log\",\"198.51.100.4\",\"GET\",\"/.git/config\",403,162,\"https://a.example/x,y\",\"curl/8.4 \\\",\"TS\",\"[ \"\"Git Access\"\",\"\"Scanner/Bot\"\",\"\"Blocked Access\"\" ]\"
\"2025-09-01T07:08:09+00:00\",\"$TWO\",\"NGINX Audit Log\",\"192.0.2.8\",\"GET\",\"/Übersicht,alt\",200,0,\"-\",\"Mozilla/5.0 (X11; Linux)\",\"TS\",\"[  ]\""
    [ "$(normalised bericht.csv)" = "$expected_file" ]
    # Plain line feeds only, the last line ended too.
    [ "$(tail -c 1 bericht.csv | od -An -c | tr -d ' ')" = '\n' ]
    ! grep -q $'\r' bericht.csv
}

@test "-e with a name and an annotated filter writes only the annotated entries" {
    run "$BIN" "$FIXTURES/export_attacks.log" -e out -f "--annotated=true" </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "INFO: Schreibe Datei out.csv..." ]
    [ "${lines[5]}" = "INFO: 7 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'out.csv' exportiert." ]
    [ "$(wc -l <out.csv)" -eq 8 ]
    [ "$(head -n 1 out.csv)" = "$HEADER" ]
    ! grep -q 'München' out.csv
    ! grep -q '"\[  \]"$' out.csv
}

@test "-e without a name asks for one word on the console" {
    run "$BIN" "$TWO" -e < <(printf '\n  bericht zweites Wort\n')
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "$PROMPT" ]
    [ "${lines[5]}" = "INFO: Schreibe Datei bericht.csv..." ]
    [ "${lines[6]}" = "INFO: 2 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'bericht.csv' exportiert." ]
    [ "$(wc -l <bericht.csv)" -eq 3 ]
    [ ! -e zweites.csv ]
}

@test "the letter q at the name prompt is a file name, not the end of the program" {
    run "$BIN" "$TWO" -e < <(printf 'q\n')
    [ "$status" -eq 0 ]
    [ -f q.csv ]
}

@test "-e without a name at the end of input refuses the export" {
    run "$BIN" "$TWO" -e </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "${PROMPT}ERROR: Ungültiger Dateiname!" ]
    [ "$(ls)" = "" ]
}

@test "a name that already ends in .csv gets .csv once more" {
    run "$BIN" "$TWO" -e report.csv </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "INFO: Schreibe Datei report.csv.csv..." ]
    [ -f report.csv.csv ]
    [ ! -e report.csv ]
}

@test "an existing file is overwritten" {
    head -c 100000 /dev/zero | tr '\0' 'x' >old.csv
    run "$BIN" "$TWO" -e old </dev/null
    [ "$status" -eq 0 ]
    [ "$(wc -l <old.csv)" -eq 3 ]
    ! grep -q xxx old.csv
}

@test "a file that cannot be created is reported and the run still ends with status 0" {
    run "$BIN" "$TWO" -e fehlt/bericht </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "INFO: Schreibe Datei fehlt/bericht.csv..." ]
    [ "${lines[5]}" = "ERROR: Kann Datei 'fehlt/bericht.csv' nicht erstellen!" ]
    [ "${lines[6]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
}

@test "a failed write is reported in place of the success line" {
    [ -w /dev/full ] || skip "/dev/full is not writable here"
    ln -s /dev/full voll.csv
    run "$BIN" "$FIXTURES/export_attacks.log" -e voll </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "INFO: Schreibe Datei voll.csv..." ]
    [ "${lines[5]}" = "ERROR: Fehler beim Schreiben der Datei 'voll.csv'!" ]
    [ "${lines[6]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
    [ -L voll.csv ]
}

@test "an export of real and attack lines imports the way Timesketch reads it" {
    /usr/bin/python3 -c 'import pandas' 2>/dev/null || skip "pandas for /usr/bin/python3 is missing (Debian package python3-pandas)"
    # A name with a quote, a comma and umlauts, as it lands in the message column.
    log="$BATS_TEST_TMPDIR/Zugriffe \"alt\", Grüße.log"
    { awk '{ if ($10=="-") $10="0"; print }' "$APACHE_LOGS"; cat "$FIXTURES/export_attacks.log"; } >"$log"

    run "$BIN" "$log" -e alle </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[5]}" = "INFO: 10008 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'alle.csv' exportiert." ]
    run /usr/bin/python3 "$BATS_TEST_DIRNAME/check_timesketch_csv.py" alle.csv "$log" \
        --tags "$FIXTURES/export_attacks.tags"
    echo "$output"
    [ "$status" -eq 0 ]
    [ "$output" = "OK: 10008 rows" ]

    # Every entry lands on the right side of the annotated filter: the
    # unlabelled ones carry the empty list, the labelled ones a non-empty one.
    run "$BIN" "$log" -e ohne -f "--annotated=false" </dev/null
    [ "$status" -eq 0 ]
    run "$BIN" "$log" -e mit -f "--annotated=true" </dev/null
    [ "$status" -eq 0 ]
    [ $(( $(wc -l <ohne.csv) + $(wc -l <mit.csv) )) -eq 10010 ]
    run /usr/bin/python3 "$BATS_TEST_DIRNAME/check_timesketch_csv.py" ohne.csv "$log" --subset --all-untagged
    echo "$output"
    [ "$status" -eq 0 ]
    run /usr/bin/python3 "$BATS_TEST_DIRNAME/check_timesketch_csv.py" mit.csv "$log" --subset --all-tagged \
        --tags "$FIXTURES/export_attacks.tags"
    echo "$output"
    [ "$status" -eq 0 ]
}
