#!/usr/bin/env bats
# What the page's times and figures mean: instants in one clock across zones
# and summer time, one shade scale for all rules, the 4xx and 5xx rows, the
# named counts, German thousands and the values the load cut.

load helpers

PAGE="$BATS_TEST_DIRNAME/report_page.py"

setup() {
    cd "$BATS_TEST_TMPDIR"
}

clock() { python3 "$PAGE" clock "$1"; }

@test "logs of two zones give the true first and last and one timeline by the instant" {
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads "$BIN" "$FIXTURES/report_zones" --report=seite >/dev/null 2>&1
        # By the clock as written the first would be 04:00:30 and the last
        # 10:20; the steps are minutes from 06:58 to 09:30 UTC.
        [ "$(clock seite.html)" = "erste=2025-03-10T06:58:00Z
letzte=2025-03-10T09:30:00Z
step 2025-03-10T06:58Z 1 4xx=0 5xx=0
step 2025-03-10T08:00Z 1 4xx=0 5xx=0
step 2025-03-10T08:05Z 1 4xx=0 5xx=0
step 2025-03-10T08:10Z 1 4xx=0 5xx=0
step 2025-03-10T09:20Z 1 4xx=1 5xx=0
step 2025-03-10T09:30Z 1 4xx=0 5xx=1" ]
        grep -qF 'Schritt: 1 Minute, 153 Schritte, Zeiten in UTC' seite.html
    done
}

@test "the end of summer time keeps 02:30 +0200 and 02:30 +0100 an hour apart, in the first entry's clock" {
    "$BIN" "$FIXTURES/report_dst.log" --report=seite >/dev/null 2>&1
    [ "$(clock seite.html)" = "erste=2025-10-25T23:50:00Z
letzte=2025-10-26T01:40:00Z
step 2025-10-25T23:50Z 1 4xx=0 5xx=0
step 2025-10-26T00:30Z 1 4xx=0 5xx=1
step 2025-10-26T00:59Z 1 4xx=0 5xx=1
step 2025-10-26T01:05Z 1 4xx=0 5xx=1
step 2025-10-26T01:30Z 1 4xx=1 5xx=0
step 2025-10-26T01:40Z 1 4xx=0 5xx=0" ]
    # Every time names its offset: the head, the axis, the steps.
    grep -qF '<span id="erste"><span class="z">2025-10-26 01:50:00 +02:00</span></span>' seite.html
    grep -qF '<span id="letzte"><span class="z">2025-10-26 03:40:00 +02:00</span></span>' seite.html
    grep -qF '<tr><th>Zeiten</th><td>in UTC+02:00, dem Versatz der zuerst gelesenen gefilterten Anfrage;' seite.html
    grep -qF '>Zeit (UTC+02:00)</text>' seite.html
    grep -qF 'Schritt: 1 Minute, 111 Schritte, Zeiten in UTC+02:00' seite.html
    grep -qF '<title>2025-10-26 03:30 bis 2025-10-26 03:31 +02:00: 1 Anfragen, davon 0 verdächtig</title>' seite.html
    # The 5xx row is scaled to its own largest step, which its label names.
    grep -qF '>5xx</text>' seite.html
    grep -qF '<title>2025-10-26 02:30 bis 2025-10-26 02:31 +02:00: 1 Antworten 5xx von 1</title>' seite.html
}

@test "the rules over time share one shade scale, and the legend gives each shade's hits and cells" {
    for i in 0 1 2 3 4 5 6 7 8 9; do
        echo "10.0.0.1 - - [01/Feb/2025:10:00:0$i +0000] \"GET /item?id=1%27%20union%20select%20$i-- HTTP/1.1\" 200 10 \"-\" \"Mozilla/5.0\""
    done >heat.log
    echo '10.0.0.2 - - [01/Feb/2025:10:05:00 +0000] "GET /.git/config HTTP/1.1" 404 10 "-" "Mozilla/5.0"' >>heat.log
    "$BIN" heat.log --report=seite >/dev/null 2>&1
    # One hit is the lightest shade, not as dark as ten.
    grep -qE '<rect class="s1" [^>]*><title>Git Access, 2025-02-01 10:05 bis 2025-02-01 10:06 \+00:00: 1 Treffer</title>' seite.html
    grep -qE '<rect class="s5" [^>]*><title>SQL Injection, 2025-02-01 10:00 bis 2025-02-01 10:01 \+00:00: 10 Treffer</title>' seite.html
    legend=$(grep -o '<p class="legende" id="schattierung">.*</p>' seite.html | sed -E 's/<[^>]*>//g; s/&nbsp;/#/g')
    [ "$legend" = "#1–2 Treffer (1 Zelle) #3–4 Treffer (0 Zellen) #5–6 Treffer (0 Zellen) #7–8 Treffer (0 Zellen) #9–10 Treffer (1 Zelle) " ]
}

@test "the head names rule hits and flagged requests, of all loaded and of the passing entries" {
    cp "$FIXTURES/report_dst.log" zwei.log
    echo '10.0.0.2 - - [26/Oct/2025:02:45:00 +0100] "GET /.git/config HTTP/1.1" 404 10 "-" "sqlmap/1.7"' >>zwei.log
    "$BIN" zwei.log --status=200 --report=seite >/dev/null 2>&1
    rows=$(sed -n '/<table class="kopf">/,/<\/table>/p' seite.html | grep '^<tr>' | sed -E 's/<[^>]*>/|/g; s/\|+/|/g')
    echo "$rows"
    [[ "$rows" == *"|Geladen|7| Einträge, alle gelesenen|"* ]]
    [[ "$rows" == *"|Gefiltert|2| Einträge entsprechen den Kriterien|"* ]]
    # The added line is the one flagged request and fires more than one
    # rule; it does not pass --status=200.
    hits=$("$BIN" zwei.log | sed -n 's/^Verdächtige Muster automatisch erkannt: //p')
    [ "$hits" -ge 2 ]
    [[ "$rows" == *"|Alle geladenen Einträge|$hits| Regeltreffer (verdächtige Muster) in |1| verdächtigen Anfragen|"* ]]
    [[ "$rows" == *"|Gefilterte Einträge|0| Regeltreffer in |0| verdächtigen Anfragen|"* ]]
}

@test "counts carry German thousands separators" {
    awk '{ if ($10 == "-") $10 = "0"; print }' "$APACHE_LOGS" >apache.log
    "$BIN" apache.log --report=seite >/dev/null 2>&1
    grep -qF '<span id="geladen">10.000</span>' seite.html
    grep -qE '<td class="n">[0-9]{1,3}\.[0-9]{3}</td>' seite.html
    [ "$(python3 "$PAGE" figures seite.html | sed -n 's/^geladen=//p')" = 10000 ]
}

@test "a value the load cut at its field width is marked as cut, one that just fits is not" {
    long_path="/search?q=$(printf 'x%.0s' $(seq 9000))%27%20union%20select%201--"
    {
        echo "$(printf '1%.0s' $(seq 60)) - - [01/Feb/2025:10:00:00 +0000] \"GET $long_path HTTP/1.1\" 200 1 \"-\" \"$(printf 'a%.0s' $(seq 300))\""
        echo "10.0.0.3 - - [01/Feb/2025:10:00:01 +0000] \"GET /.git/HEAD HTTP/1.1\" 404 1 \"-\" \"$(printf 'b%.0s' $(seq 255))\""
    } >cut.log
    "$BIN" cut.log --report=seite >/dev/null 2>&1
    mark='<span class="kurz" title="Beim Laden auf die Feldbreite gekürzt">[gekürzt]</span>'
    section() { sed -n "/<section id=\"$1\">/,/<\/section>/p" seite.html; }
    [ "$(section adressen | grep -cF "$mark")" = 1 ]
    section adressen | grep -F "$mark" | grep -qF "$(printf '1%.0s' $(seq 49))"
    [ "$(section agenten | grep -cF "$mark")" = 1 ]
    section agenten | grep -F "$mark" | grep -qF "$(printf 'a%.0s' $(seq 60))"
    ! section agenten | grep -F "$mark" | grep -qF 'bbbbbbbbbb'
    section regeln | grep -F '/search?q=xxx' | grep -qF "$mark"
    ! section regeln | grep -F '/.git/HEAD' | grep -qF "$mark"
}
