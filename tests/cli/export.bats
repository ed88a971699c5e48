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

teardown() {
    if [ -n "${MOUNTED:-}" ]; then
        umount "$MOUNTED"
    fi
    exec 5>&- 7>&-
}

# A 64 KiB tmpfs at ./small, unmounted by the teardown.
mount_small_disk() {
    [ "$(id -u)" = 0 ] || skip "mounting a tmpfs needs root"
    mkdir small
    mount -t tmpfs -o size=64k tmpfs small 2>/dev/null || skip "this machine cannot mount a tmpfs"
    MOUNTED=$PWD/small
}

# A log of n lines whose export is about 143 bytes a row.
write_log() {
    local i
    for i in $(seq 1 "$2"); do
        printf '10.0.0.%d - - [14/Sep/2025:08:00:%02d +0200] "GET /page/%d HTTP/1.1" 200 512 "-" "Mozilla/5.0"\n' \
            $((i % 250)) $((i % 60)) "$i"
    done >"$1"
}

no_staged_file_in() {
    [ -z "$(ls -A "$1" | grep quendril-export)" ]
}

# Everything that belongs to a file but its content and times.
file_metadata() {
    stat -c '%u %g %a %h' "$1"
    getfacl -cp "$1"
    getfattr -d -m - "$1" 2>/dev/null | tail -n +2
}

# Starts the export command in the background at the name prompt, its input
# the FIFO in (held open on descriptor 5, for a name later); sets pid.
start_at_prompt() {
    mkfifo in
    exec 5<>in
    "$@" <in >out 2>&1 5>&- &
    pid=$!
    for _ in $(seq 1 100); do
        grep -q "Dateiname" out && return 0
        sleep 0.1
    done
    return 1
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

@test "an export that fits once the old file's room is given back replaces it, as a direct write does" {
    mount_small_disk
    write_log big.log 270
    for threads in 1 8; do
        rm -f small/m.csv
        # The interactive export writes straight into the file.
        run env QUENDRIL_THREADS=$threads "$BIN" big.log -i <<<$'3\nsmall/m\n4'
        [ "$status" -eq 0 ]
        grep -qx "INFO: 270 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'small/m.csv' exportiert." <<<"$output"
        normalised small/m.csv >direct.csv
        [ "$(stat -c %s small/m.csv)" -gt 36000 ]
        run env QUENDRIL_THREADS=$threads "$BIN" big.log -e small/m </dev/null
        [ "$status" -eq 0 ]
        [ "${lines[4]}" = "INFO: Schreibe Datei small/m.csv..." ]
        [ "${lines[5]}" = "INFO: 270 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'small/m.csv' exportiert." ]
        [ "$(normalised small/m.csv)" = "$(cat direct.csv)" ]
        no_staged_file_in small
    done
}

@test "an export into a file with a second name fits once the staged file gives its own room back" {
    mount_small_disk
    write_log big.log 270
    # The staged rows fit beside the small old file, but the file must be
    # written in place, and then both do not fit at once.
    run "$BIN" big.log -e small/m -f --status=404 </dev/null
    [ "$status" -eq 0 ]
    [ "$(wc -l <small/m.csv)" -eq 1 ]
    ln small/m.csv small/other.csv
    run "$BIN" big.log -e small/m </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[5]}" = "INFO: 270 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'small/m.csv' exportiert." ]
    [ "$(wc -l <small/other.csv)" -eq 271 ]
    no_staged_file_in small
}

@test "an export that cannot fit leaves the old file byte for byte and reports the write error" {
    mount_small_disk
    write_log big.log 270
    head -c 5000 /dev/zero | tr '\0' 'a' >small/m.csv
    cp small/m.csv old.csv
    # 4 of the 16 pages stay free: with the old file's 2 not enough.
    head -c $((10 * 4096)) /dev/zero >small/filler
    run "$BIN" big.log -e small/m </dev/null
    [ "$status" -eq 0 ]
    [ "${lines[4]}" = "INFO: Schreibe Datei small/m.csv..." ]
    [ "${lines[5]}" = "ERROR: Fehler beim Schreiben der Datei 'small/m.csv'!" ]
    cmp small/m.csv old.csv
    no_staged_file_in small
    no_staged_file_in .
}

@test "an existing file keeps its owner, group, mode, access list and attributes" {
    command -v setfacl >/dev/null && command -v setfattr >/dev/null || skip "setfacl and setfattr are missing (Debian packages acl, attr)"
    : >probe
    setfattr -n user.probe -v 1 probe 2>/dev/null || skip "this file system keeps no user attributes"
    setfacl -m u:nobody:r probe 2>/dev/null || skip "this file system keeps no access lists"
    for change in 'setfacl -m u:nobody:rw,g::r' 'setfattr -n user.herkunft -v Zugriffe' 'chmod 0604' \
        'chown nobody:nogroup' 'chmod 2664'; do
        echo 'old content' >kept.csv
        $change kept.csv
        before=$(file_metadata kept.csv)
        run "$BIN" "$TWO" -e kept </dev/null
        [ "$status" -eq 0 ]
        [ "${lines[5]}" = "INFO: 2 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'kept.csv' exportiert." ]
        echo "$change"
        [ "$(file_metadata kept.csv)" = "$before" ]
        [ "$(wc -l <kept.csv)" -eq 3 ]
        rm kept.csv
    done
    no_staged_file_in .
}

@test "a new file gets what a direct write gives it: the umask, or the directory's default access list" {
    command -v setfacl >/dev/null || skip "setfacl is missing (Debian package acl)"
    run bash -c 'umask 027; exec "$0" "$1" -e neu </dev/null' "$BIN" "$TWO"
    [ "$status" -eq 0 ]
    [ "$(stat -c %a neu.csv)" = 640 ]
    mkdir shared
    setfacl -d -m u:nobody:rw shared 2>/dev/null || skip "this file system keeps no access lists"
    (umask 022 && : >shared/direct.csv)
    run bash -c 'umask 022; exec "$0" "$1" -e shared/neu </dev/null' "$BIN" "$TWO"
    [ "$status" -eq 0 ]
    [ "$(getfacl -cp shared/neu.csv)" = "$(getfacl -cp shared/direct.csv)" ]
    [ "$(stat -c %a shared/neu.csv)" = "$(stat -c %a shared/direct.csv)" ]
}

@test "a broken standard output removes the staged file and ends the export by SIGPIPE" {
    mkfifo pipe
    # A pipe whose reader is gone before the export starts.
    exec 5<>pipe 7>pipe 5<&-
    status=0
    "$BIN" "$TWO" -e <<<bericht >&7 7>&- || status=$?
    exec 7>&-
    [ "$status" -eq 141 ]
    no_staged_file_in .
    [ ! -e bericht.csv ]
}

@test "a signal at the name prompt removes the staged file and ends the export by that signal" {
    ulimit -c 0
    for sig in HUP INT QUIT TERM USR1; do
        rm -f in out
        # A shell starts a background job with SIGINT and SIGQUIT ignored.
        start_at_prompt env --default-signal=INT,QUIT "$BIN" "$TWO" -e
        ls -A | grep -q quendril-export
        kill -s "$sig" "$pid"
        status=0
        wait "$pid" || status=$?
        exec 5>&-
        echo "$sig: $status"
        [ "$status" -eq $((128 + $(kill -l "$sig"))) ]
        no_staged_file_in .
        [ ! -e .csv ]
    done
}

@test "a signal the export inherited as ignored stays ignored" {
    start_at_prompt env --ignore-signal=INT,HUP "$BIN" "$TWO" -e
    kill -INT "$pid"
    kill -HUP "$pid"
    echo bericht >&5
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ]
    grep -q "INFO: 2 Logeinträge erfolgreich" out
    [ "$(wc -l <bericht.csv)" -eq 3 ]
    no_staged_file_in .
}
