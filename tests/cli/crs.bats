#!/usr/bin/env bats
# --crs: the Core Rule Set's verdict on every request, checked against a
# straight libmodsecurity evaluation of the same lines (tests/tools/crs_direct.cc).

load helpers

CRS_DIRECT="$(dirname "$BIN")/crs_direct"
RULES=/usr/share/modsecurity-crs/rules

setup() {
    [ -d "$RULES" ] || skip "modsecurity-crs is not installed"
    TMP="$(mktemp -d)"
    # Every fifth value of each category, encoded and raw: some 1,000 lines
    # of normal values and four kinds of attack.
    python3 "$BATS_TEST_DIRNAME/../tools/http_params_log.py" "$FIXTURES/http_params/payloads.csv" "$TMP/all"
    for f in "$TMP"/all/*.log; do awk 'NR % 5 == 1' "$f"; done >"$TMP/sample.log"
}

teardown() {
    rm -rf "$TMP"
}

# The crs_score and crs_rules columns of an export, tab-separated.
crs_columns() {
    python3 -c '
import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")):
    print(row["crs_score"] + "\t" + row["crs_rules"])
' "$1"
}

# An export without the parse time stamp, which differs between runs.
without_stamp() {
    python3 -c '
import csv, sys
w = csv.writer(sys.stdout, lineterminator="\n")
for row in csv.reader(open(sys.argv[1], newline="")):
    w.writerow(row[:10] + row[11:])
' "$1"
}

@test "every line gets the score and the rule ids of a straight evaluation, at levels 1 and 2" {
    for level in 1 2; do
        run "$BIN" "$TMP/sample.log" --crs=$level -e "$TMP/out$level"
        [ "$status" -eq 0 ]
        crs_columns "$TMP/out$level.csv" >"$TMP/program$level.txt"
        "$CRS_DIRECT" $level "$RULES" <"$TMP/sample.log" >"$TMP/direct$level.txt"
        [ "$(wc -l <"$TMP/sample.log")" -eq "$(wc -l <"$TMP/program$level.txt")" ]
        diff "$TMP/direct$level.txt" "$TMP/program$level.txt"
    done
    # The sample holds both verdicts.
    grep -q $'^0\t$' "$TMP/program1.txt"
    awk -F'\t' '$1 >= 5 { n++ } END { exit n > 100 ? 0 : 1 }' "$TMP/program1.txt"
}

@test "the memo and the thread count change no byte of the export" {
    # Each line twice, so that the memo has something to answer.
    cat "$TMP/sample.log" "$TMP/sample.log" >"$TMP/twice.log"
    QUENDRIL_THREADS=8 run "$BIN" "$TMP/twice.log" --crs=2 -e "$TMP/memo"
    [ "$status" -eq 0 ]
    QUENDRIL_THREADS=1 QUENDRIL_CRS_MEMO=0 run "$BIN" "$TMP/twice.log" --crs=2 -e "$TMP/straight"
    [ "$status" -eq 0 ]
    QUENDRIL_THREADS=2 QUENDRIL_CRS_MEMO=0 run "$BIN" "$TMP/twice.log" --crs=2 -e "$TMP/two"
    [ "$status" -eq 0 ]
    diff <(without_stamp "$TMP/memo.csv") <(without_stamp "$TMP/straight.csv")
    diff <(without_stamp "$TMP/memo.csv") <(without_stamp "$TMP/two.csv")
}

@test "the summary counts the flagged entries in one line" {
    cat >"$TMP/three.log" <<'EOF'
192.0.2.1 - - [17/May/2015:10:05:03 +0000] "GET /search?q=1'%20or%20'1'='1 HTTP/1.1" 200 100 "-" "Mozilla/5.0"
192.0.2.1 - - [17/May/2015:10:05:04 +0000] "GET /search?q=<script>alert(1)</script> HTTP/1.1" 200 100 "-" "Mozilla/5.0"
192.0.2.1 - - [17/May/2015:10:05:05 +0000] "GET /index.html HTTP/1.1" 200 100 "-" "Mozilla/5.0"
EOF
    run "$BIN" "$TMP/three.log" --crs
    [ "$status" -eq 0 ]
    [ "${lines[6]}" = "Verdächtige Muster automatisch erkannt: 1" ]
    [ "${lines[7]}" = "CRS (Stufe 1): 2 Einträge ab Score 5" ]
    [ "${lines[8]}" = "Verfügbare Modi:" ]
    run "$BIN" "$TMP/three.log" --crs=3
    [ "${lines[7]}" = "CRS (Stufe 3): 2 Einträge ab Score 5" ]
}

@test "CRS categories and scores filter like the design's labels" {
    cat >"$TMP/three.log" <<'EOF'
192.0.2.1 - - [17/May/2015:10:05:03 +0000] "GET /search?q=1'%20or%20'1'='1 HTTP/1.1" 200 100 "-" "Mozilla/5.0"
192.0.2.1 - - [17/May/2015:10:05:04 +0000] "GET /search?q=<script>alert(1)</script> HTTP/1.1" 200 100 "-" "Mozilla/5.0"
192.0.2.1 - - [17/May/2015:10:05:05 +0000] "GET /index.html HTTP/1.1" 200 100 "-" "Mozilla/5.0"
EOF
    # case: arguments | entries passing
    while IFS='|' read -r args expected; do
        run "$BIN" "$TMP/three.log" $args
        [ "$status" -eq 0 ]
        [ "${lines[6]}" = "Gefiltert: $expected Einträge entsprechen den Kriterien" ] || {
            echo "$args: ${lines[6]}"
            return 1
        }
    done <<'EOF'
--crs --annotation=SQLi|1
--crs --annotation=CRS|2
--crs --annotated=true|2
--crs --annotated=!true|1
--crs --crs-score=5|2
--crs --crs-score=10|1
--crs-score=0|3
--annotated=true|1
EOF
    run "$BIN" "$TMP/three.log" --crs -e "$TMP/out"
    [ "$(sed -n 1p "$TMP/out.csv")" = "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag,crs_score,crs_rules" ]
    [ "$(sed -n 2p "$TMP/out.csv" | cut -d, -f12-)" = '"[ ""CRS SQLi"" ]",5,"942100"' ]
    [ "$(sed -n 4p "$TMP/out.csv" | cut -d, -f12-)" = '"[  ]",0,""' ]
}

@test "without --crs the export and the summary are as before" {
    run "$BIN" "$TMP/sample.log" -e "$TMP/plain"
    [ "$status" -eq 0 ]
    [ "$(sed -n 1p "$TMP/plain.csv")" = "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag" ]
    ! grep -q 'CRS' "$TMP/plain.csv"
    run "$BIN" "$TMP/sample.log"
    ! grep -q 'CRS' <<<"$output"
    # The library is opened by --crs alone: the program does not link it.
    ! ldd "$BIN" | grep -q libmodsecurity
}

@test "nginx's \\xHH escapes are undone before the rules see the request" {
    printf '%s\n' '192.0.2.1 - - [17/May/2015:10:05:03 +0000] "GET /a?q=\x22%3E%3Cscript%3Ealert(1)%3C/script%3E HTTP/1.1" 200 1 "-" "Mozilla/5.0"' >"$TMP/esc.log"
    run "$BIN" "$TMP/esc.log" --crs -e "$TMP/esc"
    [ "$(crs_columns "$TMP/esc.csv")" = "$("$CRS_DIRECT" 1 "$RULES" <"$TMP/esc.log")" ]
    [ "$(crs_columns "$TMP/esc.csv" | cut -f1)" -ge 5 ]
}

@test "bad CRS values and rules that cannot be loaded end the run before the load" {
    mkdir "$TMP/empty" "$TMP/broken"
    printf 'SecRule ARGS "@rx a" "id:1,phase:2,pass,unknownaction"\n' >"$TMP/broken/REQUEST-999-BROKEN.conf"
    # case: arguments | message
    while IFS='|' read -r args message; do
        run "$BIN" "$TMP/sample.log" $args
        [ "$status" -eq 1 ]
        [[ "$output" == *"$message"* ]] || {
            echo "$args: $output"
            return 1
        }
        [[ "$output" != *"Lade Datei"* ]]
    done <<EOF
--crs=5|ERROR: Ungültige CRS-Stufe: 5 (erlaubt sind 1 bis 4)
--crs=x|ERROR: Ungültige CRS-Stufe: x (erlaubt sind 1 bis 4)
--crs --crs-score=-1|ERROR: Ungültiger CRS-Mindestscore: -1 (erwartet wird eine ganze Zahl ab 0)
--crs --crs-rules=$TMP/missing|ERROR: CRS-Regelverzeichnis $TMP/missing fehlt oder ist nicht lesbar.
--crs --crs-rules=$TMP/empty|ERROR: CRS-Regelverzeichnis $TMP/empty enthält keine REQUEST-*.conf Regeln.
--crs --crs-rules=$TMP/broken|ERROR: CRS-Regeln aus $TMP/broken konnten nicht geladen werden:
EOF
    QUENDRIL_CRS_RULES="$TMP/missing" run "$BIN" "$TMP/sample.log" --crs
    [ "$status" -eq 1 ]
    [[ "$output" == *"ERROR: CRS-Regelverzeichnis $TMP/missing fehlt oder ist nicht lesbar."* ]]
}

@test "the report's CRS section names the categories, the rules with their messages and the addresses by score" {
    cat >"$TMP/two.log" <<'EOF2'
192.0.2.1 - - [17/May/2015:10:05:03 +0000] "GET /search?q=1'%20or%20'1'='1 HTTP/1.1" 200 100 "-" "Mozilla/5.0"
192.0.2.7 - - [17/May/2015:10:05:04 +0000] "GET /search?q=<script>alert(1)</script> HTTP/1.1" 200 100 "-" "Mozilla/5.0"
EOF2
    run "$BIN" "$TMP/two.log" --crs --report="$TMP/page"
    [ "$status" -eq 0 ]
    section=$(sed -n '/<section id="crs">/,/<\/section>/p' "$TMP/page.html")
    [[ "$section" == *"<h2>Core Rule Set (Stufe 1)</h2>"* ]]
    [[ "$section" == *"<tr><td>CRS SQLi</td><td class=\"n\">1</td></tr>"* ]]
    [[ "$section" == *"<tr><td>CRS XSS</td><td class=\"n\">1</td></tr>"* ]]
    [[ "$section" == *"<tr><td>942100</td><td class=\"t\">SQL Injection Attack Detected via libinjection</td><td class=\"n\">1</td></tr>"* ]]
    # The XSS address scored 15, the SQLi one 5: highest sum first.
    [[ "$section" == *"<td class=\"t\">192.0.2.7</td><td class=\"n\">15</td>"*"<td class=\"t\">192.0.2.1</td><td class=\"n\">5</td>"* ]]
    run "$BIN" "$TMP/two.log" --report="$TMP/plain"
    ! grep -q 'id="crs"' "$TMP/plain.html"
}
