#!/usr/bin/env bats
# JSON logs read by their keys, with a format and without, and
# --log-format=auto, which finds each file's format on its own.

bats_require_minimum_version 1.5.0

load helpers

REWRITE="$BATS_TEST_DIRNAME/../tools/rewrite_log.py"
FILTERS=(--status=200,404,429,!301 --method=!POST --useragent=mozilla,sqlmap --annotation=!Sensitive)
T='"time":"2025-08-31T00:11:42+00:00"'

setup_file() {
    cd "$BATS_FILE_TMPDIR"
    python3 "$REWRITE" generate 3000 >orig.log
    python3 "$REWRITE" rewrite json <orig.log >json.log
    python3 "$REWRITE" rewrite upstreaminfo <orig.log >upstream.log
    QUENDRIL_THREADS=1 "$BIN" orig.log -f "${FILTERS[@]}" | sed -n '/FILTER-ERGEBNISSE/,$p' >orig.count
}

setup() {
    cd "$BATS_TEST_TMPDIR"
}

# The user agent, referrer, address and URL of each entry of the export.
exported_fields() {
    python3 -c '
import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape")):
    print("|".join([row["user_agent"], row["referrer"], row["ip_address"], row["url_path"]]))
' "$1"
}

@test "a JSON log loads by the common key names, with json and with auto, as the original, at 1 and 8 threads" {
    for threads in 1 8; do
        for format in json auto; do
            QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" "$BATS_FILE_TMPDIR/json.log" \
                "--log-format=$format" -f "${FILTERS[@]}"
            [ "$(sed -n '/FILTER-ERGEBNISSE/,$p' <<<"$output")" = "$(cat "$BATS_FILE_TMPDIR/orig.count")" ]
        done
        [ "$stderr" = "INFO: Datei '$BATS_FILE_TMPDIR/json.log': Log-Format 'json' (1000 von 1000 Zeilen)" ]
    done
}

@test "empty lines of a JSON log are passed over, and a line that is no JSON names its file and line" {
    printf '\n{%s,"status":200}\n\n  \n{"status":404,%s}\n' "$T" "$T" >a.json
    run -0 "$BIN" a.json --log-format=json
    [[ "$output" == *"  -> 2 Einträge aus dieser Datei geladen."* ]]
    printf '{%s}\n\n{"status":200,%s\n' "$T" "$T" >>a.json
    run -1 "$BIN" a.json --log-format=json
    [[ "$output" == *$'\nERROR: Ungültige JSON-Zeile in Datei \'a.json\', Zeile 8: kein gültiges JSON-Objekt.\nLogeintrag: {"status":200,"time":"2025-08-31T00:11:42+00:00"\n\n'* ]]
    printf '{"status":200}\n' >b.json
    run -1 "$BIN" b.json --log-format=json
    [[ "$output" == *"ERROR: Ungültige JSON-Zeile in Datei 'b.json', Zeile 1: keine lesbare Zeit (Schlüssel wie time, timestamp, time_iso8601, msec)."* ]]
}

@test "--skip-malformed skips and counts JSON lines that are no object or have no time, empty ones passed over" {
    {
        printf '{%s,"status":200}\n\n' "$T"
        printf '{"status":200,%s\n' "$T"
        printf '{"status":200}\n'
        printf '\n{"status":404,%s}\n' "$T"
    } >c.json
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" c.json --log-format=json --skip-malformed
        [ "$stderr" = "WARNING: Überspringe fehlerhafte Zeile c.json:3: {\"status\":200,$T
WARNING: Überspringe fehlerhafte Zeile c.json:4: {\"status\":200}
WARNING: 2 fehlerhafte Zeilen in c.json übersprungen." ]
        [[ "$output" == *"  -> 2 Einträge aus dieser Datei geladen."* ]]
    done
}

@test "an escape=json format reads its keys in any order, nested, missing or added after a reload" {
    format='escape=json {"t":"$time_local","client":{"a":"$remote_addr","xff":"$http_x_forwarded_for"},"m":"$request_method","u":"$host$request_uri","s":$status,"ua":"$http_user_agent"}'
    {
        printf '%s\n' '{"t":"31/Aug/2025:00:11:42 +0200","client":{"a":"192.0.2.1","xff":""},"m":"GET","u":"example.org/a","s":200,"ua":"curl/8"}'
        printf '%s\n' '{"ua":"Wget","s":404,"u":"/b","m":"HEAD","client":{"xff":"9.9.9.9, 10.0.0.1","a":""},"t":"31/Aug/2025:00:11:43 +0200"}'
        # After a reload: other keys, and one more.
        printf '%s\n' '{"time":"2025-08-31T00:11:44+02:00","client":{"a":"192.0.2.3"},"uri":"/c","s":301,"new":[1,{"x":2}]}'
    } >site.log
    run -0 "$BIN" site.log "--log-format=$format" -e site
    run -0 cut -d, -f1,4-9 site.csv
    [ "$output" = 'datetime,ip_address,method,url_path,status_code,bytes_sent,referrer
"2025-08-31T00:11:42+02:00","192.0.2.1","GET","/a",200,0,"-"
"2025-08-31T00:11:43+02:00","9.9.9.9","HEAD","/b",404,0,"-"
"2025-08-31T00:11:44+02:00","192.0.2.3","-","/c",301,0,"-"' ]
}

@test "hostile client values in JSON are kept as written, at 1 and 8 threads" {
    long=$(printf 'A%.0s' $(seq 10000))
    bidi=$'\u202e'gnp.exe
    # value in the line | the user agent stored
    cases=(
        '|'
        'a,b|a,b'
        ' | '
        'x [y]|x [y]'
        'say \"hi\"|say \"hi\"'
        '\\x22|\\x22'
        '\u0022|\u0022'
        "$bidi|$bidi"
        "$long|${long:0:255}"
    )
    : >hostile.log
    for c in "${cases[@]}"; do
        value=${c%%|*}
        printf '{%s,"remote_addr":"192.0.2.9","x_forwarded_for":"%s","request":"GET /%s HTTP/1.1","status":200,"referer":"%s","agent":"%s"}\n' \
            "$T" "$value" "$value" "$value" "$value" >>hostile.log
    done
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" hostile.log --log-format=json -e "hostile$threads"
        [[ "$output" == *"INFO: Erfolgreich ${#cases[@]} Einträge insgesamt geladen."* ]]
        run -0 exported_fields "hostile$threads.csv"
        mapfile -t rows <<<"$output"
        for i in "${!cases[@]}"; do
            agent=${cases[$i]#*|}
            value=${cases[$i]%%|*}
            # The referrer keeps 127 bytes; the URL ends at a blank, as in
            # the main layout.
            url=/${value%% *}
            [ "${rows[$i]}" = "$agent|${agent:0:127}|192.0.2.9|${url:0:8191}" ] || {
                echo "case $i: ${rows[$i]:0:300}"
                false
            }
        done
    done
}

@test "auto names each file's format in a directory of mixed and gzip logs, and reads a reload mid-file" {
    mkdir logs
    head -50 "$BATS_FILE_TMPDIR/orig.log" >logs/access.log
    head -40 "$BATS_FILE_TMPDIR/json.log" | gzip -c >logs/app.log.1.gz
    head -30 "$BATS_FILE_TMPDIR/json.log" >logs/app.log
    # Twenty lines of the main layout, then the server logs JSON.
    { head -20 "$BATS_FILE_TMPDIR/orig.log"; sed -n '21,30p' "$BATS_FILE_TMPDIR/json.log"; } >logs/reload.log
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" logs --log-format=auto
        [[ "$output" == *"INFO: Erfolgreich 150 Einträge insgesamt geladen."* ]]
        [ "$(sort <<<"$stderr")" = "INFO: Datei 'logs/access.log': Log-Format 'standard' (50 von 50 Zeilen)
INFO: Datei 'logs/app.log': Log-Format 'json' (30 von 30 Zeilen)
INFO: Datei 'logs/app.log.1.gz': Log-Format 'json' (40 von 40 Zeilen)
INFO: Datei 'logs/reload.log': Log-Format 'standard' (20 von 30 Zeilen)" ]
    done
}

@test "auto chooses among the formats of --nginx-conf and those given beside it" {
    printf 'http { log_format api escape=json %s; }\n' "'{\"when\":\"\$msec\",\"who\":\"\$remote_addr\",\"what\":\"\$request\",\"code\":\$status}'" >nginx.conf
    printf '%s\n' '{"when":"1756599102.123","who":"192.0.2.1","what":"GET / HTTP/1.1","code":200}' >api.log
    printf '192.0.2.1 [31/Aug/2025:00:11:42 +0000] 200 "GET / HTTP/1.1"\n' >own.log
    run -0 --separate-stderr "$BIN" api.log --nginx-conf=nginx.conf --log-format=auto
    [ "$stderr" = "INFO: Datei 'api.log': Log-Format 'api' (1 von 1 Zeilen)" ]
    run -0 --separate-stderr "$BIN" own.log '--log-format=$remote_addr [$time_local] $status "$request"' --log-format=auto
    [ "$stderr" = "INFO: Log-Format '\$remote_addr [\$time_local] \$status \"\$request\"' enthält kein Feld für: Bytes, Referrer, User-Agent
INFO: Datei 'own.log': Log-Format '\$remote_addr [\$time_local] \$status \"\$request\"' (1 von 1 Zeilen)" ]
}

@test "a JSON first line that the built-in format refuses, or an empty one before JSON, hints at --log-format=auto" {
    printf '{%s,"status":200}\n' "$T" >first.json
    run -1 --separate-stderr "$BIN" first.json
    [ "$stderr" = "INFO: Die erste Zeile von 'first.json' passt zum Log-Format 'json', versuchen Sie: --log-format=auto
ERROR: Unerwartetes Log-Format in Datei 'first.json', Zeile 1." ]
    # A JSON log that begins with an empty line: the file tells.
    { echo; cat first.json; cat first.json; } >blank.json
    run -1 --separate-stderr "$BIN" blank.json
    [ "$stderr" = "INFO: Die Datei 'blank.json' beginnt mit einer leeren Zeile und passt zum Log-Format 'json' (2 von 2 Zeilen), versuchen Sie: --log-format=auto
ERROR: Unerwartetes Log-Format in Datei 'blank.json', Zeile 1." ]
    printf '\nno log\n' >blank.log
    run -1 --separate-stderr "$BIN" blank.log
    [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei 'blank.log', Zeile 1." ]
}
