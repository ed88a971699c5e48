#!/usr/bin/env bats
# Logs in the operator's own nginx log_format: the same requests written in
# other layouts give the same entries, several formats share one file, and a
# format or a line that does not fit ends the run with its message.

bats_require_minimum_version 1.5.0

load helpers

REWRITE="$BATS_TEST_DIRNAME/../tools/rewrite_log.py"
BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'
FILTERS=(--status=200,404,429,!301 --method=!POST --useragent=mozilla,sqlmap --annotation=!Sensitive)

setup_file() {
    cd "$BATS_FILE_TMPDIR"
    python3 "$REWRITE" generate 10000 >orig.log
    for layout in $(python3 "$REWRITE" layouts); do
        python3 "$REWRITE" rewrite "$layout" <orig.log >"$layout.log"
    done
    QUENDRIL_THREADS=1 "$BIN" orig.log -e orig >/dev/null
    QUENDRIL_THREADS=1 "$BIN" orig.log -f "${FILTERS[@]}" | sed -n '/FILTER-ERGEBNISSE/,$p' >orig.count
}

setup() {
    cd "$BATS_TEST_TMPDIR"
}

@test "the rewritten logs of every layout load, count and export as the original, at 1 and 8 threads" {
    # Every annotation rule fires in the original.
    for label in "Long Payload" "Git Access" "Config Access" "WP Attack" "DB Tool Access" "Admin Access" \
        "Path Traversal" "SQL Injection" "XSS Attempt" "Sensitive File" "Scanner/Bot" "Heavy Encoding" \
        "Malformed Request" "Rare Method" "Blocked Access" "Rate Limited" "Failed Auth" "Shell Access" "API Error"; do
        grep -qF "\"\"$label\"\"" "$BATS_FILE_TMPDIR/orig.csv"
    done
    for layout in $(python3 "$REWRITE" layouts); do
        format=$(python3 "$REWRITE" format "$layout")
        for threads in 1 8; do
            QUENDRIL_THREADS=$threads run -0 "$BIN" "$BATS_FILE_TMPDIR/$layout.log" "--log-format=$format" \
                -f "${FILTERS[@]}"
            [ "$(sed -n '/FILTER-ERGEBNISSE/,$p' <<<"$output")" = "$(cat "$BATS_FILE_TMPDIR/orig.count")" ]
            QUENDRIL_THREADS=$threads run -0 "$BIN" "$BATS_FILE_TMPDIR/$layout.log" "--log-format=$format" \
                -e "$layout-$threads"
            [[ "$output" == *"INFO: Erfolgreich 10000 Einträge insgesamt geladen."* ]]
            run -0 python3 "$REWRITE" compare "$BATS_FILE_TMPDIR/orig.csv" "$layout-$threads.csv"
        done
    done
}

@test "a preset loads a file with its whole output as the built-in format prints it" {
    python3 "$REWRITE" rewrite upstreaminfo <"$FIXTURES/three_requests.log" >ingress.log
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" ingress.log --log-format=upstreaminfo
        [ "$output" = "$BANNER
INFO: Lade Datei: ingress.log
  -> 3 Einträge aus dieser Datei geladen.
INFO: Erfolgreich 3 Einträge insgesamt geladen.

ZUSAMMENFASSUNG:
Geladen: 3 Einträge aus ingress.log
Verdächtige Muster automatisch erkannt: 4

Verfügbare Modi:
  -i    Interaktiver Modus für detaillierte Analyse
  -e    CSV-Export für Timesketch
  -f    Kommandozeilen-Filter anwenden
  -h    Vollständige Hilfe anzeigen
$FREE_1000" ]
    done
}

@test "lines of three formats in one file load in order, first match first" {
    {
        echo '203.0.113.1 - - [17/May/2025:10:00:01 +0200] "GET /one HTTP/1.1" 200 1 "-" "agent-a"'
        echo '{"ip":"203.0.113.2","t":"2025-05-17T10:00:02+02:00","r":"GET /two HTTP/1.1","s":404}'
        echo '1747468803.250 203.0.113.3 "GET /three HTTP/1.1" 500 3'
        echo '203.0.113.4 - - [17/May/2025:10:00:04 +0200] "GET /four HTTP/1.1" 200 4 "-" "agent-d"'
        echo '1747468805.000 203.0.113.5 "POST /five HTTP/1.1" 201 5'
    } >mixed.log
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" mixed.log --log-format=combined \
            '--log-format=escape=json {"ip":"$remote_addr","t":"$time_iso8601","r":"$request","s":$status}' \
            '--log-format=$msec $remote_addr "$request" $status $body_bytes_sent' -e mixed
        run -0 cut -d, -f1,4-8,10 mixed.csv
        [ "$output" = 'datetime,ip_address,method,url_path,status_code,bytes_sent,user_agent
"2025-05-17T10:00:01+02:00","203.0.113.1","GET","/one",200,1,"agent-a"
"2025-05-17T10:00:02+02:00","203.0.113.2","GET","/two",404,0,"-"
"2025-05-17T08:00:03+00:00","203.0.113.3","GET","/three",500,3,"-"
"2025-05-17T10:00:04+02:00","203.0.113.4","GET","/four",200,4,"agent-d"
"2025-05-17T08:00:05+00:00","203.0.113.5","POST","/five",201,5,"-"' ]
    done
}

@test "a line that matches none of the formats ends the run naming its file and line, the formats and where each failed" {
    {
        echo '203.0.113.1 - - [17/May/2025:10:00:01 +0200] "GET /one HTTP/1.1" 200 1 "-" "agent-a"'
        printf '203.0.113.2 - - [17/May/2025:10:00:02 +0200] "GET /two HTTP/1.1" OK 1 "-" "agent\x1b[31m"\n'
        echo '203.0.113.3 - - [17/May/2025:10:00:03 +0200] "GET /three HTTP/1.1" 200 1 "-" "agent-c"'
    } >bad.log
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -1 --separate-stderr "$BIN" bad.log --log-format=combined \
            '--log-format=$remote_addr [$time_local] "$request" $status'
        [ "$stderr" = "INFO: Log-Format '\$remote_addr [\$time_local] \"\$request\" \$status' enthält kein Feld für: Bytes, Referrer, User-Agent" ]
        [ "$output" = "$BANNER
INFO: Lade Datei: bad.log
ERROR: Unerwartetes Log-Format in Datei 'bad.log', Zeile 2. Der Logeintrag passt zu keinem der angegebenen Log-Formate.
Format combined: Der Fehler ist beim Prüfen von \$status aufgetreten.
Format \$remote_addr [\$time_local] \"\$request\" \$status: Der Fehler ist beim Prüfen von \$remote_addr aufgetreten.
Logeintrag: $(sed -n 2p bad.log)

$FREE_1000" ]
    done
}

@test "combined reads whole lines, while the built-in format still takes text after the agent" {
    echo '203.0.113.1 - - [17/May/2025:10:00:01 +0200] "GET / HTTP/1.1" 200 1 "-" "agent" "-"' >main.log
    run -0 "$BIN" main.log
    [[ "$output" == *"Geladen: 1 Einträge aus main.log"* ]]
    run -1 "$BIN" main.log --log-format=combined
    [[ "$output" == *"Format combined: Der Fehler ist beim Prüfen von \$http_user_agent aufgetreten."* ]]
    run -0 "$BIN" main.log --log-format=main
    [[ "$output" == *"Geladen: 1 Einträge aus main.log"* ]]
}

@test "a format that cannot be used is refused before anything is loaded" {
    echo '203.0.113.1 - - [17/May/2025:10:00:01 +0200] "GET / HTTP/1.1" 200 1 "-" "agent"' >one.log
    while IFS='|' read -r value message; do
        run -1 "$BIN" one.log "--log-format=$value"
        [ "$output" = "$BANNER
$message
$FREE_1000" ]
    done <<'EOF_CASES'
$status $request_method|ERROR: Log-Format '$status $request_method': es fehlt die Zeit ($time_local, $time_iso8601 oder $msec).
nosuchformat|ERROR: Unbekanntes Log-Format 'nosuchformat'. Vordefiniert sind: combined, main, upstreaminfo.
escape=xml combined|ERROR: Log-Format combined: unbekanntes escape=xml (erlaubt: default, json, none).
$remote_addr $ [$time_local]|ERROR: Log-Format '$remote_addr $ [$time_local]': ungültiger Variablenname nach "$" an Stelle 14.
${remote_addr [$time_local]|ERROR: Log-Format '${remote_addr [$time_local]': ungültige Variable "${" an Stelle 1.
EOF_CASES
}

@test "an unknown escape word of --log-format reaches a terminal escaped" {
    echo '203.0.113.1 - - [17/May/2025:10:00:01 +0200] "GET / HTTP/1.1" 200 1 "-" "agent"' >one.log
    run script -qec "$(printf '%q ' "$BIN" one.log $'--log-format=escape=\e[31mX combined')" /dev/null </dev/null
    [[ "$output" == *'unbekanntes escape=\x1B[31mX (erlaubt: default, json, none).'* ]]
    [[ "$output" != *$'\e[31m'* ]]
}

@test "--log-format is taken among the arguments after -f and sets no filter" {
    python3 "$REWRITE" rewrite json <"$FIXTURES/three_requests.log" >three.json
    format=$(python3 "$REWRITE" format json)
    run -0 "$BIN" three.json -f "--log-format=$format" --status=200
    [[ "$output" == *"Geladen: 3 Einträge"* ]]
    [[ "$output" != *WARNING* ]]
    run -0 "$BIN" three.json "--log-format=$format"
    [[ "$output" == *"ZUSAMMENFASSUNG:"* ]]
}

@test "escape=json keeps an escaped quote in its value, as logged" {
    printf '%s\n' '{"a":"192.0.2.1","t":"2025-05-17T10:00:01Z","r":"GET /q?x=\"1\" HTTP/1.1","s":200,"u":"say \"hi\" \\"}' >q.json
    run -0 "$BIN" q.json '--log-format=escape=json {"a":"$remote_addr","t":"$time_iso8601","r":"$request","s":$status,"u":"$http_user_agent"}' -e q
    run -0 cut -d, -f4-10 q.csv
    [ "$(sed -n 2p <<<"$output")" = '"192.0.2.1","GET","/q?x=\""1\""",200,0,"-","say \""hi\"" \\"' ]
}
