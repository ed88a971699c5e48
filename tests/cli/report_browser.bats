#!/usr/bin/env bats
# The page of --report= in a real browser: Debian's chromium, headless, with
# a new empty profile for every start and nothing that reaches the network.
# Each check group starts the browser once. Skipped where chromium is
# missing; QUENDRIL_CHROMIUM names another binary.

load helpers

PAGE="$BATS_TEST_DIRNAME/report_page.py"

setup() {
    CHROMIUM=${QUENDRIL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    if [ -z "$CHROMIUM" ] || ! command -v "$CHROMIUM" >/dev/null; then
        skip "chromium is missing (Debian package chromium, or set QUENDRIL_CHROMIUM)"
    fi
    cd "$BATS_TEST_TMPDIR"
    SAMPLES="$BATS_TEST_DIRNAME/../../examples/logs"
}

# browser ARGS...: one headless start on a fresh profile.
browser() {
    local profile
    profile=$(mktemp -d "$BATS_TEST_TMPDIR/profile.XXXXXX")
    local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
        --disable-component-update --disable-sync "--user-data-dir=$profile")
    # The sandbox cannot start as root.
    [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
    timeout 120 "$CHROMIUM" "${flags[@]}" "$@" 2>"$BATS_TEST_TMPDIR/chromium.err"
}

# The DOM the browser makes of a page.
dump_dom() { # page out
    browser --dump-dom "file://$1" >"$2"
    [ -s "$2" ] || { cat "$BATS_TEST_TMPDIR/chromium.err"; return 1; }
}

figure() { # file name
    python3 "$PAGE" figures "$1" | sed -n "s/^$2=//p"
}

@test "the browser shows the totals, the top address and every rule that fired" {
    "$BIN" "$SAMPLES" --report=seite >summary.out 2>/dev/null
    "$BIN" "$SAMPLES" -f >count.out
    printf '2\n3\nq\n' | "$BIN" "$SAMPLES" -i >top.out
    dump_dom "$PWD/seite.html" dom.html
    [ "$(figure dom.html geladen)" = "$(sed -n 's/^Geladen: \([0-9]*\) .*/\1/p' count.out)" ]
    [ "$(figure dom.html gefiltert)" = "$(sed -n 's/^Gefiltert: \([0-9]*\) .*/\1/p' count.out)" ]
    [ "$(figure dom.html muster)" = "$(sed -n 's/^Verdächtige Muster automatisch erkannt: //p' summary.out)" ]
    # Without filters every rule hit is one of the passing entries.
    [ "$(figure dom.html regeltreffer)" = "$(figure dom.html muster)" ]
    top=$(grep -m1 '^1    | ' top.out | awk -F' *[|] *' '{ print $2 " " $3 }')
    [ "$(figure dom.html top_adresse)" = "$top" ]
    # Every label the export tags appears as a rule of the page.
    "$BIN" "$SAMPLES" -e alle >/dev/null
    fired=$(grep -oE '""[A-Za-z/ ]+""' alle.csv | tr -d '"' | LC_ALL=C sort -u)
    [ "$(figure dom.html regeln | tr '|' '\n' | LC_ALL=C sort)" = "$fired" ]
    # The charts made it into the DOM, each bar and cell with its title.
    grep -qE '<rect class="anfragen" [^>]*><title>[^<]+: [0-9]+ Anfragen, davon [0-9]+ verdächtig</title></rect>' dom.html
    grep -qE '<rect class="s[1-5]" [^>]*><title>Git Access, [^<]+: 1 Treffer</title></rect>' dom.html
}

@test "the screenshot of a page is not blank" {
    "$BIN" "$SAMPLES" --report=seite >/dev/null 2>&1
    browser --window-size=1000,1400 --screenshot="$PWD/seite.png" "file://$PWD/seite.html" >/dev/null
    [ -s seite.png ]
    read -r colours ink < <(python3 "$BATS_TEST_DIRNAME/png_variety.py" seite.png)
    echo "colours $colours, non-white $ink per mille"
    [ "$colours" -ge 16 ]
    [ "$ink" -ge 20 ]
}

@test "a hostile log yields no element or attribute of its own and cannot change the title" {
    hostile="$BATS_TEST_TMPDIR/<img src=x onerror=document.title=9>.log"
    cp "$FIXTURES/report_hostile.log" "$hostile"
    "$BIN" "$hostile" --report=seite >/dev/null 2>&1
    dump_dom "$PWD/seite.html" dom.html
    run python3 "$PAGE" safe dom.html "Quendril-Bericht: $hostile"
    echo "$output"
    [ "$status" -eq 0 ]
    # The log's markup is there as text.
    grep -qF '&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;' seite.html
    grep -qF '/&lt;script&gt;document.title=\x27pwned\x27&lt;/script&gt;' dom.html ||
        grep -qF "/&lt;script&gt;document.title='pwned'&lt;/script&gt;" dom.html
    grep -qF '/admin\x1B[31mROT' dom.html
}

# The page's document width, its viewport width and the height of its
# smallest chart text, in a frame of the given width: a probe page of the
# test's own holds the page (which has no script) in a frame and measures it.
measure_at() { # page width
    cat >probe.html <<HTML
<!DOCTYPE html><html><head><meta charset="utf-8"><title>-</title></head><body style="margin:0">
<iframe id="f" src="$(basename "$1")" style="width:$2px;height:844px;border:0"></iframe>
<script>
document.getElementById("f").onload = function () {
  var d = this.contentDocument, text = 99;
  d.querySelectorAll("svg text").forEach(function (e) { text = Math.min(text, e.getBoundingClientRect().height); });
  document.title = "breite " + d.documentElement.scrollWidth + " sicht " + d.documentElement.clientWidth +
    " schrift " + Math.floor(text);
};
</script></body></html>
HTML
    browser --allow-file-access-from-files --virtual-time-budget=10000 --window-size=800,900 --dump-dom \
        "file://$PWD/probe.html" | sed -n 's/.*<title>\(breite [^<]*\)<\/title>.*/\1/p'
}

@test "at 390 pixels the page is no wider than its viewport and the charts' text stays legible" {
    hostile="$BATS_TEST_TMPDIR/feindlich.log"
    cp "$FIXTURES/report_hostile.log" "$hostile"
    # A long address and path beside the samples, where the tables are widest.
    echo "2001:0db8:85a3:0000:0000:8a2e:0370:7334 - - [12/Sep/2025:10:09:00 +0200] \"GET /$(printf 'w%.0s' $(seq 300))?id=1%27%20or%201=1-- HTTP/1.1\" 200 1 \"-\" \"sqlmap/1.7\"" >>"$hostile"
    for log in "$SAMPLES" "$hostile"; do
        "$BIN" "$log" --report=seite >/dev/null 2>&1
        read -r _ width _ viewport _ text < <(measure_at seite.html 390)
        echo "$log: document $width, viewport $viewport, chart text $text px"
        [ -n "$width" ]
        [ "$width" -le 390 ]
        [ "$width" -le "$viewport" ]
        [ "$text" -ge 10 ]
    done
}
