#!/usr/bin/env bats
# The top addresses and user agents of --report= against the menu's top
# lists under the same filters.

load helpers

PAGE="$BATS_TEST_DIRNAME/report_page.py"

setup() {
    cd "$BATS_TEST_TMPDIR"
    SAMPLES="$BATS_TEST_DIRNAME/../../examples/logs"
}

# The rank, key and count of a page's top list rows, "1 | key | count" a line.
page_rows() { # page section
    python3 - "$1" "$2" <<'PY'
import re, sys, html
page = open(sys.argv[1], encoding="utf-8").read()
section = re.search(r'<section id="%s">(.*?)</section>' % sys.argv[2], page, re.S).group(1)
for row in re.findall(r"<tr><td class=\"n\">(\d+)</td><td class=\"(?:t|ip)\">(.*?)</td><td class=\"n\">([\d.]+)</td>", section):
    key = re.sub(r' <span class="kurz"[^>]*>\[gekürzt\]</span>$', "", row[1])
    key = re.sub(r'^<span title="(.*?)">.*$', r"\1", key)
    # The page writes thousands with dots, the menu without.
    print("%s | %s | %s" % (row[0], html.unescape(key), row[2].replace(".", "")))
PY
}

# The rows of a menu top list in the same form.
menu_rows() { # output title
    awk -v title="$2" '$0 == title { on = 1; next } on && /^Insgesamt/ { exit } on && /^[0-9]+ +[|] / { print }' "$1" |
        sed -E 's/ *[|] */ | /g; s/ +$//'
}

@test "the page's top addresses and user agents are the menu's top lists" {
    for threads in 1 8; do
        export QUENDRIL_THREADS=$threads
        "$BIN" "$SAMPLES" -f '--status=!200' --report=seite >/dev/null 2>&1
        printf '2\n3\n4\nq\n' | "$BIN" "$SAMPLES" -i -f '--status=!200' >top.out
        [ "$(page_rows seite.html adressen)" = "$(menu_rows top.out 'TOP 20 IP-ADRESSEN')" ]
        [ "$(page_rows seite.html agenten)" = "$(menu_rows top.out 'TOP 20 USER AGENTS')" ]
        [ "$(page_rows seite.html adressen | wc -l)" -ge 10 ]
    done
}
