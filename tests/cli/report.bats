#!/usr/bin/env bats
# --report=FILE: the HTML page written beside every mode that is not -i. The
# mode's own output and files must stay byte for byte what they are without
# it; the page's figures must be the program's own. (The page against the
# menu's top list: report_top_list.bats; in a real browser:
# report_browser.bats.)

load helpers

PAGE="$BATS_TEST_DIRNAME/report_page.py"

setup() {
    cd "$BATS_TEST_TMPDIR"
    LOG="$BATS_TEST_DIRNAME/../../examples/logs/access.log"
    SAMPLES="$BATS_TEST_DIRNAME/../../examples/logs"
}

# The CSV file with each parsing timestamp, the clock time of the run, as TS.
without_parse_times() {
    sed -E 's/"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"/"TS"/' "$1"
}

# figure PAGE NAME: one figure of a page.
figure() {
    python3 "$PAGE" figures "$1" | sed -n "s/^$2=//p"
}

@test "every mode but -i writes the page and prints exactly what it prints without it" {
    for threads in 1 8; do
        export QUENDRIL_THREADS=$threads
        cases=(
            "$SAMPLES"
            "$LOG -f --status=403,404"
            "$LOG --annotated=true"
            "$LOG -e export -f --ip=203.0.113"
        )
        for case in "${cases[@]}"; do
            read -ra args <<<"$case"
            rm -f export.csv plain.csv
            "$BIN" "${args[@]}" >plain.out 2>plain.err </dev/null
            [ -f export.csv ] && mv export.csv plain.csv
            "$BIN" "${args[@]}" --report=bericht >with.out 2>with.err </dev/null
            diff plain.out with.out
            diff plain.err <(grep -v "^INFO: HTML-Bericht nach 'bericht.html' geschrieben.$" with.err)
            [ "$(grep -c . with.err)" -eq "$(($(grep -c . plain.err) + 1))" ]
            [ ! -f plain.csv ] || diff <(without_parse_times plain.csv) <(without_parse_times export.csv)
            [ -s bericht.html ]
            mv bericht.html "page.$threads.$(echo "$case" | md5sum | cut -c1-8).html"
        done
    done
    # The page does not depend on the number of threads.
    for page in page.1.*.html; do
        cmp "$page" "page.8.${page#page.1.}"
    done
}

@test "the page's figures are those of -f and the rule count" {
    for threads in 1 8; do
        export QUENDRIL_THREADS=$threads
        "$BIN" "$SAMPLES" -f --status=!200 --report=seite >count.out
        [ "$(figure seite.html gefiltert)" = "$(sed -n 's/^Gefiltert: \([0-9]*\) .*/\1/p' count.out)" ]
        [ "$(figure seite.html geladen)" = "$(sed -n 's/^Geladen: \([0-9]*\) .*/\1/p' count.out)" ]
        [ "$(figure seite.html muster)" = "$(sed -n 's/^Verdächtige Muster: \([0-9]*\) .*/\1/p' count.out)" ]
    done
    # The rule hits of the passing entries add up to what a run over only
    # those entries counts; the address filter passes one client's lines.
    "$BIN" "$LOG" --ip=192.0.2.77 --report=eine >/dev/null
    grep '^192\.0\.2\.77 ' "$LOG" >eine.log
    run "$BIN" eine.log
    [ "$(figure eine.html regeltreffer)" = "$(sed -n 's/^Verdächtige Muster automatisch erkannt: //p' <<<"$output")" ]
    [ "$(figure eine.html treffer)" = "$(figure eine.html regeltreffer)" ]
    [ "$(figure eine.html gefiltert)" = "$(grep -c . eine.log)" ]
}

@test "the page names its filters, the input and every rule that fired" {
    "$BIN" "$LOG" -f --status=403,404 '--useragent=!Googlebot' --report=r 2>/dev/null >/dev/null
    grep -qF '<td class="t"><code>-f --status=403,404 --useragent=!Googlebot</code></td>' r.html
    grep -qF "<title>Quendril-Bericht: $LOG</title>" r.html
    "$BIN" "$LOG" --report=alle >/dev/null 2>&1
    grep -qF '<tr><th>Aktive Filter</th><td class="t">keine Filter gesetzt</td></tr>' alle.html
    # A summary without filters: the rules of the page are the labels of the
    # export, and each one's hits are the entries that carry it.
    "$BIN" "$LOG" -e alle >/dev/null
    IFS='|' read -ra labels <<<"$(figure alle.html regeln)"
    [ "${#labels[@]}" -eq 16 ]
    for label in "${labels[@]}"; do
        hits=$(grep -c "\"\"$label\"\"" alle.csv)
        grep -qF "<tr><td>$label</td><td class=\"n\">$hits</td>" alle.html || { echo "no row: $label $hits"; return 1; }
    done
}

@test "the page is valid HTML with its own markup only, whatever the log holds" {
    hostile="$BATS_TEST_TMPDIR/<img src=x onerror=document.title=9>.log"
    cp "$FIXTURES/report_hostile.log" "$hostile"
    for log in "$LOG" "$hostile"; do
        "$BIN" "$log" --report=seite >/dev/null 2>&1
        run tidy -errors -q seite.html
        [ "$status" -eq 0 ]
        [ -z "$output" ]
        run python3 "$PAGE" safe seite.html "Quendril-Bericht: $log"
        echo "$output"
        [ "$status" -eq 0 ]
        ! grep -qiE '(src|href)=|https?:[^ ]*\)|<script|<img|<iframe' seite.html
    done
    # The escape sequences show as on the terminal, the long agent cut with
    # the whole text in its title.
    grep -qF '/admin\x1B[31mROT\x1B]0;evil\x07' seite.html
    grep -qF 'curl/8 \x1B[2J\x1B[31m' seite.html
    grep -qF '<span title="Mozilla/5.0 &lt;b onmouseover=alert(1)&gt;' seite.html
    [ "$(wc -c <seite.html)" -lt 100000 ]
}

@test "FILE gets .html only when it has no extension" {
    mkdir berichte.d
    cases=(
        "bericht|bericht.html"
        "bericht.htm|bericht.htm"
        "berichte.d/nacht|berichte.d/nacht.html"
        "berichte.d/nacht.2025|berichte.d/nacht.2025"
    )
    for case in "${cases[@]}"; do
        "$BIN" "$LOG" "--report=${case%%|*}" >/dev/null 2>err
        [ -s "${case#*|}" ]
        [ "$(cat err)" = "INFO: HTML-Bericht nach '${case#*|}' geschrieben." ]
    done
}

@test "the report's line follows what the mode printed, also in one file with it" {
    "$BIN" "$LOG" --report=r >both.out 2>&1
    [ "$(tail -n 4 both.out)" = "  -h    Vollständige Hilfe anzeigen
INFO: HTML-Bericht nach 'r.html' geschrieben.
$FREE_1000" ]
}

@test "--report= after -f is no filter, and the last one given counts" {
    run "$BIN" "$LOG" -f --report=erst --status=404 --report=zweit
    [ "$status" -eq 0 ]
    [[ $output != *Unbekannter* ]]
    [[ $output == *"Gefiltert: 4 Einträge entsprechen den Kriterien"* ]]
    [ -f zweit.html ] && [ ! -f erst.html ]
    # Without -f it sets no mode: the summary runs.
    run "$BIN" "$LOG" --report=s
    [[ $output == *ZUSAMMENFASSUNG:* ]]
    # An empty name writes nothing.
    "$BIN" "$LOG" --report= >/dev/null 2>err
    [ "$(cat err)" = "ERROR: --report= braucht einen Dateinamen, es wird kein Bericht geschrieben." ]
    [ -z "$(ls -A | grep html | grep -v -e zweit -e '^s.html$')" ]
}

@test "with -i no page is written and one line on standard error says so" {
    printf 'q\n' | "$BIN" "$LOG" -i >plain.out 2>plain.err
    printf 'q\n' | "$BIN" "$LOG" -i --report=r >with.out 2>with.err
    diff plain.out with.out
    [ "$(cat with.err)" = "WARNING: --report= wird nur ohne -i geschrieben; dieser Lauf schreibt keinen Bericht." ]
    [ ! -e r.html ]
}

@test "a page that cannot be written is reported, the run ends with status 0 and an old page stays" {
    run "$BIN" "$LOG" --report=fehlt/r
    [ "$status" -eq 0 ]
    [[ $output == *ZUSAMMENFASSUNG:* ]]
    [[ $output == *"ERROR: Kann Bericht 'fehlt/r.html' nicht erstellen!"* ]]
    # A write that fails part-way (the file size limit) leaves the old page
    # and no staged file.
    echo alt >r.html
    run bash -c "trap '' XFSZ; ulimit -f 8; \"$BIN\" \"$LOG\" --report=r"
    [ "$status" -eq 0 ]
    [[ $output == *"ERROR: Fehler beim Schreiben des Berichts 'r.html'!"* ]]
    [ "$(cat r.html)" = alt ]
    [ "$(ls -A)" = r.html ]
    # A link to a full device gets the write error too.
    ln -s /dev/full voll.html
    run "$BIN" "$LOG" --report=voll.html
    [[ $output == *"ERROR: Fehler beim Schreiben des Berichts 'voll.html'!"* ]]
    # A malformed line ends the run before the page: the old one stays.
    printf '%s\nkaputt\n' "$(head -1 "$LOG")" >kaputt.log
    run "$BIN" kaputt.log --report=r
    [ "$status" -eq 1 ]
    [ "$(cat r.html)" = alt ]
    [ -z "$(ls -A | grep quendril)" ]
}

@test "a page over an existing file keeps its access list, mode and other names" {
    command -v setfacl >/dev/null || skip "setfacl is missing (Debian package acl)"
    echo alt >r.html
    chmod 640 r.html
    setfacl -m u:nobody:r r.html
    ln r.html zweitname.html
    "$BIN" "$LOG" --report=r >/dev/null 2>&1
    getfacl -c r.html | grep -qx 'user:nobody:r--'
    [ "$(stat -c %a r.html)" = 640 ]
    cmp r.html zweitname.html
    grep -q '<!DOCTYPE html>' r.html
}

@test "characters that turn or hide text are shown by their bytes on the page, and the CSV and a pipe keep them" {
    # A right-to-left override in the address and the path (the path reads
    # "exe.jpg" to the eye), a zero-width space and an isolate in the agent.
    printf '10.0.0.8\xE2\x80\xAE - - [31/Aug/2025:10:00:00 +0000] "GET /../../gpj.\xE2\x80\xAEexe HTTP/1.1" 200 5 "-" "Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9"\n' >bidi.log
    "$BIN" bidi.log -e bidi --report=bidi >run.out 2>run.err </dev/null
    grep -qF '>10.0.0.8\xE2\x80\xAE</td>' bidi.html
    grep -qF '/../../gpj.\xE2\x80\xAEexe' bidi.html
    grep -qF 'Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9' bidi.html
    ! grep -q $'\xE2\x80\xAE\\|\xE2\x80\x8B\\|\xE2\x81\xA6\\|\xE2\x81\xA9' bidi.html
    # The export and what goes down a pipe keep the bytes as logged.
    grep -qF $'"10.0.0.8\xE2\x80\xAE"' bidi.csv
    grep -qF $'/../../gpj.\xE2\x80\xAEexe' bidi.csv
    grep -qF $'Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9' bidi.csv
    printf '2\n3\n4\n' | "$BIN" bidi.log -i >menu.out
    grep -qF $'| 10.0.0.8\xE2\x80\xAE' menu.out
    grep -qF $'Mozilla\xE2\x80\x8B/5.0 \xE2\x81\xA6x\xE2\x81\xA9' menu.out
    ! grep -qF '\xE2' menu.out
}
