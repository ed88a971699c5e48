#!/usr/bin/env bats
# The summary, -f and -e read the log without keeping it; -i keeps it in the
# store. Both roads must print the same load and reach the same results.

load helpers

line() {
    printf '10.0.%d.%d - - [14/Sep/2025:08:%02d:%02d +0200] "GET /page/%d HTTP/1.1" %d 512 "-" "Mozilla/5.0"\n' \
        $(($1 / 250)) $(($1 % 250)) $(($1 / 60 % 60)) $(($1 % 60)) "$1" "$2"
}

setup() {
    cd "$BATS_TEST_TMPDIR"
    dir=$BATS_TEST_TMPDIR/logs
    mkdir "$dir"
    # More than 1000 entries, so the store grows (shown under -v).
    for i in $(seq 1 1100); do line "$i" $((i % 7 == 0 ? 404 : 200)); done >"$dir/access.log"
    for i in $(seq 1 20); do line "$i" 403; done >"$dir/access.log.1"
    printf '1.2.3.4 - - [14/Sep/2025:09:00:00 +0000] "GET /.git/config HTTP/1.1" 404 9 "-" "curl/8.0"\n' |
        gzip -c >"$dir/access.log.2.gz"
    printf 'garbage' >>"$dir/access.log.2.gz"
    # A file that cannot be opened, even by root.
    ln -s "$dir/missing" "$dir/dead.log"
}

# Everything a run prints up to the end of its load.
load_part() {
    sed -n '/^DEBUG: Aktueller Speicherverbrauch/q;p' <<<"$1"
}

without_parse_times() {
    sed -E 's/"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"/"TS"/' "$1"
}

@test "every mode prints the same load as the interactive store" {
    run "$BIN" "$dir" -i -v <<<'q'
    [ "$status" -eq 0 ]
    stored=$(load_part "$output")
    grep -q '^DEBUG: Dynamische Speichererweiterung von 1000 auf 1100' <<<"$stored"
    grep -qx "WARNING: Datei $dir/access.log.2.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen." <<<"$stored"
    grep -qx "ERROR: Kann Datei '$dir/dead.log' nicht öffnen!" <<<"$stored"
    for mode in "" "-f --status=404" "-e streamed"; do
        # shellcheck disable=SC2086
        run "$BIN" "$dir" $mode -v </dev/null
        [ "$status" -eq 0 ]
        [ "$(load_part "$output")" = "$stored" ]
    done
}

@test "the count and the export of a streamed run are those of the store" {
    run "$BIN" "$dir" -f --status=404 </dev/null
    [ "$status" -eq 0 ]
    grep -qx 'Gefiltert: 158 Einträge entsprechen den Kriterien' <<<"$output"
    run "$BIN" "$dir" -f --status=404 -i <<<$'3\nstored\nq'
    [ "$status" -eq 0 ]
    grep -qx '    158 von 1121 Einträgen entsprechen den Filtern' <<<"$output"
    run "$BIN" "$dir" -e streamed -f --status=404 </dev/null
    [ "$status" -eq 0 ]
    grep -qx "INFO: 158 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'streamed.csv' exportiert." <<<"$output"
    [ "$(without_parse_times streamed.csv)" = "$(without_parse_times stored.csv)" ]
    [ -z "$(ls -A | grep quendril-export)" ]
}

@test "a malformed line in the last file ends every mode alike and leaves the CSV as it was" {
    printf 'kaputt\n' >>"$dir/access.log.1"
    echo 'old content' >kept.csv
    run "$BIN" "$dir" -i -v <<<'q'
    [ "$status" -eq 1 ]
    stored=$output
    grep -q '^Logeintrag: kaputt$' <<<"$stored"
    for mode in "" "-f --status=404" "-e kept"; do
        # shellcheck disable=SC2086
        run "$BIN" "$dir" $mode -v </dev/null
        [ "$status" -eq 1 ]
        [ "$output" = "$stored" ]
    done
    [ "$(cat kept.csv)" = "old content" ]
    [ -z "$(ls -A | grep quendril-export)" ]
}

@test "no name at the prompt leaves an existing CSV and no staged file" {
    echo 'old content' >.csv
    run "$BIN" "$dir" -e </dev/null
    [ "$status" -eq 0 ]
    grep -qx "Dateiname für Timesketch-Export eingeben (ohne .csv): ERROR: Ungültiger Dateiname!" <<<"$output"
    [ "$(cat .csv)" = "old content" ]
    [ -z "$(ls -A | grep quendril-export)" ]
}

@test "an export into a link writes where the link points" {
    echo 'old content' >target.csv
    ln -s target.csv link.csv
    run "$BIN" "$dir" -e link </dev/null
    [ "$status" -eq 0 ]
    [ -L link.csv ]
    [ "$(head -n 1 target.csv)" = "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag" ]
    [ "$(wc -l <target.csv)" -eq 1122 ]
}

@test "an export into a file with a second name writes into that same file" {
    echo 'old content' >target.csv
    ln target.csv other.csv
    run "$BIN" "$dir" -e target </dev/null
    [ "$status" -eq 0 ]
    [ "$(stat -c %i target.csv)" = "$(stat -c %i other.csv)" ]
    [ "$(wc -l <other.csv)" -eq 1122 ]
}

@test "an export into another user's file keeps its owner" {
    [ "$(id -u)" = 0 ] || skip "needs root to hand the file to another user"
    echo 'old content' >theirs.csv
    chown nobody theirs.csv
    run "$BIN" "$dir" -e theirs </dev/null
    [ "$status" -eq 0 ]
    [ "$(stat -c %U theirs.csv)" = nobody ]
    [ "$(wc -l <theirs.csv)" -eq 1122 ]
}

@test "SIGTERM during a streamed export removes the staged file and ends by the signal" {
    rm "$dir"/*
    mkfifo "$dir/access.log"
    "$BIN" "$dir" -e cut </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
        ls -A | grep -q quendril-export && break
        sleep 0.1
    done
    ls -A | grep -q quendril-export
    kill -TERM "$pid"
    # A sanitizer's runtime holds the signal back until the open of the FIFO
    # returns: give it a writer for a moment.
    timeout 2 bash -c ': >"$1"' _ "$dir/access.log" || true
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 143 ]
    [ -z "$(ls -A | grep quendril-export)" ]
    [ ! -e cut.csv ]
}

@test "running out of memory ends a stored load with the expansion failure, while streaming needs none" {
    # A sanitizer reserves more address space than the limit leaves.
    ! ldd "$BIN" | grep -Eq 'lib(asan|tsan)' || skip "a sanitizer build cannot run under a memory limit"
    # 300 MB of paths: far more than the store can hold under the limit.
    awk 'BEGIN { pad = sprintf("%02000d", 0); for (i = 0; i < 150000; i++)
        printf "10.1.%d.%d - - [14/Sep/2025:08:00:00 +0000] \"GET /item/%d?q=%s HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n", i % 200, i % 250, i, pad }' >"$dir/access.log"
    rm "$dir/access.log.1" "$dir/access.log.2.gz" "$dir/dead.log"
    run bash -c 'ulimit -v 200000; exec "$0" "$1" -i <<<q' "$BIN" "$dir/access.log"
    [ "$status" -eq 1 ]
    [[ "${lines[-3]}" =~ ^ERROR:\ Speicher\ konnte\ nicht\ auf\ [0-9]+\ Einträge\ erweitert\ werden,\ \.\.$ ]]
    [[ "${lines[-2]}" =~ ^ERROR:\ Benötigter\ Speicher:\ [0-9]+\ Bytes$ ]]
    [[ "${lines[-1]}" =~ ^DEBUG:\ [0-9]+\ Bytes\ Speicher\ werden\ freigegeben$ ]]
    run bash -c 'ulimit -v 200000; exec "$0" "$1" </dev/null' "$BIN" "$dir/access.log"
    [ "$status" -eq 0 ]
    grep -qx "Geladen: 150000 Einträge aus $dir/access.log" <<<"$output"
}
