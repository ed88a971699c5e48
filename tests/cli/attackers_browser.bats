#!/usr/bin/env bats
# The attackers and the requests answered 2xx on the page of --report=, read
# from the DOM that Debian's chromium makes of it (headless, a new empty
# profile, nothing that reaches the network). Skipped where chromium is
# missing; QUENDRIL_CHROMIUM names another binary.

load helpers

PAGE="$BATS_TEST_DIRNAME/report_page.py"
PLANT="$BATS_TEST_DIRNAME/../tools/plant_attacks.py"

setup() {
    CHROMIUM=${QUENDRIL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
    if [ -z "$CHROMIUM" ] || ! command -v "$CHROMIUM" >/dev/null; then
        skip "chromium is missing (Debian package chromium, or set QUENDRIL_CHROMIUM)"
    fi
    cd "$BATS_TEST_TMPDIR"
}

dump_dom() { # page out
    local profile
    profile=$(mktemp -d "$BATS_TEST_TMPDIR/profile.XXXXXX")
    local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
        --disable-component-update --disable-sync "--user-data-dir=$profile")
    # The sandbox cannot start as root.
    [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
    timeout 120 "$CHROMIUM" "${flags[@]}" --dump-dom "file://$1" >"$2" 2>"$BATS_TEST_TMPDIR/chromium.err"
    [ -s "$2" ] || { cat "$BATS_TEST_TMPDIR/chromium.err"; return 1; }
}

# The page's counts carry thousands separators; the generator's do not.
rows() { # dom section
    python3 "$PAGE" rows "$1" "$2" | awk -F'\t' -v OFS='\t' '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+(\.[0-9][0-9][0-9])+$/) gsub(/\./, "", $i); print }'
}

@test "the page leads with the planted attackers and the 2xx answers, and lists no request answered 4xx only" {
    python3 "$PLANT" day
    "$BIN" day/day.log --report=seite >/dev/null 2>&1
    dump_dom "$PWD/seite.html" dom.html
    # After the head: the attackers, then the possibly successful requests,
    # then what the page showed before.
    [ "$(grep -o '<section id="[a-z]*"' dom.html | head -4 | cut -d'"' -f2 | tr '\n' ' ')" = "kopf angreifer erfolgreich zeitachse " ]
    # Address, flagged, requests, sessions, 2xx, 3xx, 4xx, 5xx, bytes on 2xx.
    diff day/attackers.tsv <(rows dom.html angreifer | cut -f2-10)
    # Each attacker has a strip whose cells add up to its flagged requests.
    while IFS=$'\t' read -r address flagged _; do
        strip=$(grep -F "<td class=\"t z\">$address</td>" dom.html | grep -oE '[0-9.]+ verdächtige Anfragen</title>' |
            tr -d . | awk '{ s += $1 } END { print s + 0 }')
        [ "$strip" = "$flagged" ] || { echo "$address: strip $strip, flagged $flagged"; return 1; }
    done <day/attackers.tsv
    # Rule, path, requests, bytes, variants, addresses.
    diff day/successes.tsv <(rows dom.html erfolgreich | cut -f1-5,7)
    while IFS=$'\t' read -r rule path; do
        ! rows dom.html erfolgreich | cut -f1,2 | grep -qxF "$rule"$'\t'"$path" || { echo "4xx listed: $rule $path"; return 1; }
    done <day/answered_4xx.tsv
    # The rule table gives each rule's answers: SQL Injection, 2xx to 5xx and 2xx with a body.
    [ "$(rows dom.html regeln | awk -F'\t' '$1 == "SQL Injection" { print $7, $8, $9, $10, $11 }')" = "38 0 494 268 38" ]
    run python3 "$PAGE" safe dom.html "Quendril-Bericht: day/day.log"
    echo "$output"
    [ "$status" -eq 0 ]
}

@test "a hostile attacker's address, path and agent stay text on the page" {
    {
        printf '%s\n' '"><svg/onload=document.title=1> - - [14/Mar/2026:10:00:00 +0100] "GET /.env?<script>document.title=2</script> HTTP/1.1" 200 5 "-" "</td><script>document.title=3</script>"'
        printf '%s\n' '"><svg/onload=document.title=1> - - [14/Mar/2026:10:01:00 +0100] "GET /.env HTTP/1.1" 200 5 "-" "curl/8\x1b[31m"'
    } >hostile.log
    "$BIN" hostile.log --report=seite >/dev/null 2>&1
    dump_dom "$PWD/seite.html" dom.html
    run python3 "$PAGE" safe dom.html "Quendril-Bericht: hostile.log"
    echo "$output"
    [ "$status" -eq 0 ]
    [ "$(rows dom.html angreifer | cut -f2,3)" = $'"><svg/onload=document.title=1>\t2' ]
    rows dom.html erfolgreich | cut -f6 | grep -qxF '/.env?<script>document.title=2</script>'
}
