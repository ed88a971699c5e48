#!/usr/bin/env bats
# --attackers: who attacked, with what outcome, and which flagged requests were
# answered 2xx. The day with planted attackers comes from
# tests/tools/plant_attacks.py, which also writes what the program must print.

load helpers

PLANT="$BATS_TEST_DIRNAME/../tools/plant_attacks.py"

setup() {
    cd "$BATS_TEST_TMPDIR"
}

plant() { # [COUNT]
    python3 "$PLANT" day "$@"
}

# The lines from the first that equals $1 through the first after it that
# matches the extended regular expression $2.
section() { # first_line last_regex file
    awk -v first="$1" -v last="$2" '$0 == first { on = 1 } on { print } on && $0 ~ last { exit }' "$3"
}

attackers_of() { section "TOP $2 ANGREIFER (Adressen mit verdächtigen Anfragen)" '^Insgesamt .* Adressen' "$1"; }
successes_of() { section "Erfolgreich beantwortet" '^Insgesamt .* Gruppen' "$1"; }

@test "--attackers names each planted source with its exact counts, sessions, outcomes, paths and agents" {
    plant
    run "$BIN" day/day.log --attackers
    [ "$status" -eq 0 ]
    printf '%s\n' "$output" >out.txt
    diff <(tail -n +2 day/attackers.txt) <(attackers_of out.txt 20)
    diff <(tail -n +2 day/successes.txt) <(successes_of out.txt)
    while read -r address; do
        grep -qE "^[0-9]+ +\| $address +\| " out.txt || { echo "missing: $address"; return 1; }
    done <day/planted.txt
    # The view follows the summary, which stays as it was, and the free
    # report still ends the run.
    "$BIN" day/day.log >plain.txt
    [ "$(head -n "$(($(wc -l <plain.txt) - 1))" out.txt)" = "$(head -n -1 plain.txt)" ]
    [ "$(tail -n 1 out.txt)" = "$(tail -n 1 plain.txt)" ]
}

@test "--attackers=N shows the first N, the same with -f, and only the entries that pass the filters" {
    plant 2
    "$BIN" day/day.log --attackers=2 >two.txt
    diff <(tail -n +2 day/attackers.txt) <(attackers_of two.txt 2)
    "$BIN" day/day.log -f --attackers=2 >f.txt
    grep -qx 'Gefiltert: 15821 Einträge entsprechen den Kriterien' f.txt
    diff <(tail -n +2 day/attackers.txt) <(attackers_of f.txt 2)
    # Without the sqlmap source the brute force leads with the same row.
    "$BIN" day/day.log '--ip=!198.51.100.23' --attackers=1 >ip.txt
    row=$(grep -E '^2 +\| 192\.0\.2\.44 ' day/attackers.txt | sed 's/^2   /1   /')
    [ "$(attackers_of ip.txt 1 | sed -n 4p)" = "$row" ]
    grep -qx 'Insgesamt 6 Adressen mit verdächtigen Anfragen; eine Sitzung endet nach 30 Minuten ohne verdächtige Anfrage.' ip.txt
    # Filtered to 4xx answers, nothing was answered 2xx.
    "$BIN" day/day.log --status=404 --attackers >s.txt
    grep -qx 'Keine verdächtige Anfrage wurde mit 2xx beantwortet.' s.txt
}

@test "--attackers follows the export with -e and is refused with a warning under -i" {
    plant
    run "$BIN" day/day.log -e alle --attackers
    [ "$status" -eq 0 ]
    [ -s alle.csv ]
    printf '%s\n' "$output" >e.txt
    diff <(tail -n +2 day/attackers.txt) <(attackers_of e.txt 20)
    run bash -c "printf '4\n' | '$BIN' -i day/day.log --attackers 2>err.txt"
    [ "$status" -eq 0 ]
    [ "$(cat err.txt)" = "WARNING: --attackers wird nur ohne -i gezeigt; im Menü zeigt Daten anzeigen die Top-Listen." ]
    ! grep -q 'ANGREIFER' <<<"$output"
}

@test "a count that is not a whole number from 1 to 100000 is refused before the load" {
    for bad in 0 x 12x -3 100001 99999999999999999999 ''; do
        run "$BIN" "$FIXTURES/small.log" "--attackers=$bad"
        [ "$status" -eq 1 ]
        [ "${lines[1]}" = "ERROR: --attackers= erwartet eine Anzahl von 1 bis 100000, nicht: $bad" ]
        ! grep -q 'Lade Datei' <<<"$output"
    done
    run "$BIN" "$FIXTURES/small.log" --attackers=100000
    [ "$status" -eq 0 ]
}

@test "a log without flagged requests says so in each part of the view" {
    printf '%s\n' '10.0.0.1 - - [14/Mar/2026:10:00:00 +0100] "GET / HTTP/1.1" 200 5 "-" "Mozilla/5.0"' >calm.log
    run "$BIN" calm.log --attackers
    [ "$status" -eq 0 ]
    grep -qx 'Keine verdächtigen Anfragen in den gefilterten Daten gefunden.' <<<"$output"
    grep -qx 'Keine Regel hat angeschlagen.' <<<"$output"
    grep -qx 'Keine verdächtige Anfrage wurde mit 2xx beantwortet.' <<<"$output"
}

@test "control bytes of address, path and agent are escaped on a terminal and kept when piped" {
    command -v script >/dev/null || skip "script (util-linux) is missing"
    printf '1.2.3.4\033[2J - - [14/Mar/2026:10:00:00 +0100] "GET /.env\033[31m HTTP/1.1" 200 5 "-" "curl/8\033]0;x\007"\n' >esc.log
    script -qec "'$BIN' esc.log --attackers" /dev/null >tty.txt
    grep -qF '1.2.3.4\x1B[2J' tty.txt
    grep -qF '/.env\x1B[31m (1)' tty.txt
    grep -qF 'häufigster: curl/8\x1B]0;x\x07 (1)' tty.txt
    ! grep -q $'\033\\[2J' tty.txt
    "$BIN" esc.log --attackers >piped.txt
    grep -qF $'1.2.3.4\033[2J' piped.txt
}

@test "the report of the planted day is valid HTML with its own markup only" {
    plant
    "$BIN" day/day.log --report=seite >/dev/null 2>&1
    run tidy -errors -q seite.html
    echo "$output"
    [ "$status" -eq 0 ]
    [ -z "$output" ]
    run python3 "$BATS_TEST_DIRNAME/report_page.py" safe seite.html "Quendril-Bericht: day/day.log"
    echo "$output"
    [ "$status" -eq 0 ]
}
