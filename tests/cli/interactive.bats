#!/usr/bin/env bats
# The interactive console driven end to end: whole scripts of answers on
# standard input, one flow per test.

load helpers

setup() {
    LOG="$FIXTURES/console_mixed.log"
}

# Runs the program interactively on $LOG; $1 holds the answers, one per line,
# the other arguments follow -i.
answer() {
    local script=$1
    shift
    run "$BIN" "$LOG" -i "$@" <<<"$script"
}

# The lines of $output from the n-th line equal to $1 (n is $3, default 1) up
# to the next line equal to $2, both included.
section() {
    awk -v from="$1" -v to="$2" -v n="${3:-1}" '
        !on && $0 == from && ++seen == n { on = 1; print; next }
        on { print; if ($0 == to) exit }' <<<"$output"
}

# Compares section "$@" with the text on standard input, showing a diff.
expect_section() {
    local expected actual
    expected=$(cat)
    actual=$(section "$@")
    if [ "$actual" != "$expected" ]; then
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
        return 1
    fi
}

# How often the whole line $1 stands in $output.
count_line() {
    grep -cxF -- "$1" <<<"$output" || true
}

# The line that follows the first line equal to $1.
line_after() {
    awk -v a="$1" 'found { print; exit } $0 == a { found = 1 }' <<<"$output"
}

# Writes a log of $2 distinct plain GET requests to $1.
make_log() {
    awk -v n="$2" 'BEGIN {
        for (i = 0; i < n; i++)
            printf "10.1.%d.%d - - [31/Aug/2025:10:%02d:%02d +0000] \"GET /page%d HTTP/1.1\" 200 100 \"-\" \"Mozilla/5.0\"\n",
                int(i / 256), i % 256, int(i / 60) % 60, i % 60, i
    }' >"$1"
}

# The end of every panel of an unfiltered run on $LOG, from STATUS on.
PANEL_UNFILTERED='STATUS
    6 Logzeilen in Datenstruktur
    Speicherbelegung: 9024000 Bytes

  Aktive Filter:
    -> keine Filter gesetzt

  DATENSATZ: 
    6 von 6 Einträgen entsprechen den Filtern
    Außergewöhnliche Muster gefunden: 5'

# --- Main menu and status panel ---------------------------------------------

@test "an interactive run with no input ends after one panel and menu with status 0" {
    run "$BIN" "$LOG" -i </dev/null
    [ "$status" -eq 0 ]
    [ "$(count_line 'PREVIEW:')" -eq 1 ]
    [ "$(count_line '6 Zeilen von insgesamt 6 Einträgen (gefiltert) angezeigt.')" -eq 1 ]
    expect_section STATUS 'DEBUG: 9024000 Bytes Speicher werden freigegeben' <<EOF
$PANEL_UNFILTERED

HAUPTMENÜ
1. Filter verwalten
2. Daten anzeigen und exportieren
3. Export (CSV, Timesketch-kompatibel)
4. Programm beenden
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
Auswahl: Programmende
$FREE_1000
EOF
}

@test "q at the main menu ends the program with Programmende and status 0" {
    answer $'q\n1\n'
    [ "$status" -eq 0 ]
    [ "${lines[-2]}" = "Auswahl: Programmende" ]
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 1 ]
}

@test "b, m and numbers out of range are invalid choices, a word is a navigation error, 4 ends" {
    answer $'b\nm\n0\n5\nxyz\n4\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: ERROR: Ungültige Auswahl! Bitte wählen Sie 1-4 oder b/m/q.')" -eq 4 ]
    [ "$(count_line 'Auswahl: ERROR: Bitte geben Sie eine gültige Zahl oder Navigation ein (1-4, b, m, q)!')" -eq 1 ]
    # Every choice but 4 is followed by the panel and the menu again.
    [ "$(count_line 'HAUPTMENÜ')" -eq 6 ]
    [ "$(count_line 'PREVIEW:')" -eq 6 ]
    [ "$(count_line 'Programmende')" -eq 0 ]
    [ "${lines[-2]}" = "Auswahl: " ]
    [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
}

@test "4 with -v says Programmende as a DEBUG line" {
    answer $'4\n' -v
    [ "$status" -eq 0 ]
    [ "${lines[-2]}" = "Auswahl: DEBUG: Programmende" ]
}

@test "an interactive run with no entry loaded ends with its error and status 1" {
    run "$BIN" "$BATS_TEST_TMPDIR/missing.log" -i </dev/null
    [ "$status" -eq 1 ]
    [ "${lines[-2]}" = "ERROR: Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate." ]
    [ "$(count_line 'PREVIEW:')" -eq 0 ]
}

@test "filters from the command line are in force in the first panel" {
    answer $'q\n' --status=404 --annotated=true
    [ "$status" -eq 0 ]
    [ "$(count_line '2 Zeilen von insgesamt 2 Einträgen (gefiltert) angezeigt.')" -eq 1 ]
    expect_section '  Aktive Filter:' '    Außergewöhnliche Muster gefunden: 5' <<'EOF'
  Aktive Filter:

      -f --status=404 --annotated=true 

    <Verwendbar als Startargument>
    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter
    Filter-Logik: UND-Verknüpfung zwischen Kategorien

  DATENSATZ: 
    2 von 6 Einträgen entsprechen den Filtern
    Außergewöhnliche Muster gefunden: 5
EOF
}

@test "the panel shows the grown capacity of the store" {
    make_log "$BATS_TEST_TMPDIR/1001.log" 1001
    run "$BIN" "$BATS_TEST_TMPDIR/1001.log" -i </dev/null
    [ "$status" -eq 0 ]
    [ "$(count_line '    1001 Logzeilen in Datenstruktur')" -eq 1 ]
    [ "$(count_line '    Speicherbelegung: 9926400 Bytes')" -eq 1 ]
    [ "$(count_line '10 Zeilen von insgesamt 1001 Einträgen (gefiltert) angezeigt.')" -eq 1 ]
}

@test "export from the main menu asks for the name and writes the passing entries" {
    cd "$BATS_TEST_TMPDIR"
    answer $'3\nmainexport\nq\n' --status=404
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: Dateiname für Timesketch-Export eingeben (ohne .csv): ')" -eq 1 ]
    [ "$(count_line "INFO: 2 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'mainexport.csv' exportiert.")" -eq 1 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
    [ "$(wc -l <mainexport.csv)" -eq 3 ]
    [ "$(head -n 1 mainexport.csv)" = "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag" ]
    grep -q '"/.git/config",404,' mainexport.csv
    grep -q '"/wp-login.php",404,' mainexport.csv
}

@test "q in a nested menu ends the program with status 0" {
    answer $'1\n1\nq\n1\n'
    [ "$status" -eq 0 ]
    [ "${lines[-2]}" = "Auswahl: Programmende" ]
    [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 1 ]
}

@test "the end of input at a value prompt cancels the dialog and then ends the program" {
    answer $'1\n1\n1'
    [ "$status" -eq 0 ]
    [ "$(grep -c 'Status Code eingeben' <<<"$output")" -eq 1 ]
    [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 2 ]
    [ "$(count_line '    -> keine Filter gesetzt')" -eq 4 ]
    [ "${lines[-2]}" = "Auswahl: Programmende" ]
}

@test "a last answer without a line break is followed by the next prompt before the run ends" {
    # answers, with no line break after the last | first line | last line of
    # the expected text, from that line up to the next panel
    local cases=(
        '1\n1\n1\n404|Auswahl: Status Code eingeben (z.B. 200, 404, 500): |Filter-Typ wählen:|1. Einschließen (nur Status 404 anzeigen)|2. Ausschließen (Status 404 NICHT anzeigen)|Auswahl: |PREVIEW:'
        "1\n1\n5\nPROPPATCH|Auswahl: HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): ERROR: Eingabe zu lang. Bitte erneut versuchen.|HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): |PREVIEW:"
        '1\n1\n3\n2025|STARTZEIT:|Jahr (z.B. 2025) (oder * für beliebig): Monat (1-12) (oder * für beliebig): |PREVIEW:'
    )
    local c script expected first last
    for c in "${cases[@]}"; do
        script=${c%%|*}
        expected=${c#*|}
        first=${expected%%|*}
        last=${expected##*|}
        run "$BIN" "$LOG" -i < <(printf "$script")
        echo "case: $script"
        [ "$status" -eq 0 ]
        diff <(section "$first" "$last") <(tr '|' '\n' <<<"$expected")
        # The dialog was cancelled; the add-filter menu came once more and
        # its menu reader met the end of input.
        [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 2 ]
        [ "$(grep -c 'hinzugefügt' <<<"$output")" -eq 0 ]
        [ "${lines[-2]}" = "Auswahl: Programmende" ]
        [ "${lines[-1]}" = "DEBUG: 9024000 Bytes Speicher werden freigegeben" ]
    done
}

@test "a last menu choice without a line break runs, and the next menu ends the run" {
    run "$BIN" "$LOG" -i < <(printf '2\n1')
    [ "$status" -eq 0 ]
    expect_section 'Insgesamt 6 Einträge gefunden.' 'DEBUG: 9024000 Bytes Speicher werden freigegeben' <<EOF
Insgesamt 6 Einträge gefunden.

DATEN ANZEIGEN UND EXPORTIEREN
Verfügbare Einträge: 6 (gefiltert von 6)

1. Alle gefilterten Einträge anzeigen
2. Als CSV exportieren (Timesketch-kompatibel)
3. Top 20 IP-Adressen anzeigen
4. Top 20 User-Agents anzeigen
5. Annotierte Einträge anzeigen
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
Auswahl: Programmende
$FREE_1000
EOF
}

# --- Add-filter dialog --------------------------------------------------------

@test "each of the eight kinds is added with its dialog and shows in the next panel" {
    # answers after "filter management, add" | dialog text from the value
    # prompt to the confirmation (joined by |) | start arguments | passing
    local cases=(
        '1\n404\n2|Auswahl: Status Code eingeben (z.B. 200, 404, 500): |Filter-Typ wählen:|1. Einschließen (nur Status 404 anzeigen)|2. Ausschließen (Status 404 NICHT anzeigen)|Auswahl: Status-Code Filter hinzugefügt. Gesamt: 1|-f --status=!404 |4'
        '2\n10.0.0.1\n1|Auswahl: IP-Adresse eingeben: |Filter-Typ wählen:|1. Einschließen (nur IP 10.0.0.1 anzeigen)|2. Ausschließen (IP 10.0.0.1 NICHT anzeigen)|Auswahl: IP-Filter hinzugefügt. Gesamt: 1|-f --ip=10.0.0.1 |3'
        "4\ncurl\n2|Auswahl: User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'scanner'): |Filter-Typ wählen:|1. Einschließen (nur User-Agents mit 'curl')|2. Ausschließen (User-Agents mit 'curl' NICHT anzeigen)|Auswahl: User-Agent Filter hinzugefügt. Gesamt: 1|-f --useragent=!curl |5"
        "5\nPOST\n1|Auswahl: HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): |Filter-Typ wählen:|1. Einschließen (nur Methode 'POST')|2. Ausschließen (Methode 'POST' NICHT anzeigen)|Auswahl: Method-Filter hinzugefügt. Gesamt: 1|-f --method=POST |1"
        "6\n.git\n2|Auswahl: URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin', 'wp-'): |Filter-Typ wählen:|1. Einschließen (nur URLs mit '.git')|2. Ausschließen (URLs mit '.git' NICHT anzeigen)|Auswahl: URL-Filter hinzugefügt. Gesamt: 1|-f --url=!.git |5"
        "8\nScanner Bot\n1|Auswahl: Annotations-Suchtext eingeben (z.B. 'Long Payload', 'SQL'): |Filter-Typ wählen:|1. Einschließen (nur Annotationen mit 'Scanner')|2. Ausschließen (Annotationen mit 'Scanner' NICHT anzeigen)|Auswahl: Annotations-Filter hinzugefügt. Gesamt: 1|-f --annotation=Scanner |2"
        '7\n1|Auswahl: |Filter-Typ wählen:|1. Einschließen (nur Einträge mit Annotationen)|2. Ausschließen (Einträge mit Annotationen NICHT anzeigen)|Auswahl: Annotations-Flag Filter hinzugefügt.|-f --annotated=true |3'
        '3\n*\n*\n*\n22\n0\n0\n*\n*\n*\n6\n0\n0\n1|Auswahl: |ZEITRAUM FILTER HINZUFÜGEN (Wildcards unterstützt)|Verwenden Sie * für beliebige Werte (z.B. für Geschäftszeiten, Wochenenden)|Cross-midnight Bereiche (z.B. 22:00-06:00) werden automatisch erkannt.||STARTZEIT:|Jahr (z.B. 2025) (oder * für beliebig): Monat (1-12) (oder * für beliebig): Tag (1-31) (oder * für beliebig): Stunde (0-23) (oder * für beliebig): Minute (0-59) (oder * für beliebig): Sekunde (0-59) (oder * für beliebig): |ENDZEIT:|Jahr (z.B. 2025) (oder * für beliebig): Monat (1-12) (oder * für beliebig): Tag (1-31) (oder * für beliebig): Stunde (0-23) (oder * für beliebig): Minute (0-59) (oder * für beliebig): Sekunde (0-59) (oder * für beliebig): INFO: Cross-midnight pattern detected. Filter will match entries from start time until midnight AND from midnight until end time.|      Example: 22:00-06:00 matches 22:00-23:59 AND 00:00-06:00||Filter-Typ wählen:|1. Einschließen (nur Ereignisse IN diesem Zeitraum/Muster)|2. Ausschließen (Ereignisse in diesem Zeitraum/Muster NICHT anzeigen)|Auswahl: Zeitraum-Filter mit Wildcards hinzugefügt. Gesamt: 1|-f --timerange=*-*-*-22-00-00:*-*-*-06-00-00 |3'
    )
    local c script passing echo_line dialog last
    for c in "${cases[@]}"; do
        script=${c%%|*}
        passing=${c##*|}
        c=${c%|*}
        echo_line=${c##*|}
        dialog=${c#*|}
        dialog=${dialog%|*}
        answer "$(printf "1\n1\n${script}\nb\nb\nq\n")"
        echo "case: $script"
        [ "$status" -eq 0 ]
        last=${dialog##*|}
        # Below the ten lines of the add-filter menu, up to the confirmation.
        diff <(section 'FILTER HINZUFÜGEN' "$last" | tail -n +11) <(tr '|' '\n' <<<"$dialog")
        [ "$(count_line "      $echo_line")" -eq 3 ]
        [ "$(count_line "    $passing von 6 Einträgen entsprechen den Filtern")" -eq 3 ]
    done
}

@test "b, m and q at every kind of prompt cancel the dialog and leave the filter set unchanged" {
    # answers after "filter management, add" that stop at one prompt; the
    # letter that cancels follows
    local prompts=(
        '1'                    # status code (number reader)
        '1\n404'               # type question
        '2'                    # address (text reader)
        '6\n.git'              # type question after a text
        '3\n2025\n8'           # a start component
        '3\n*\n*\n*\n22\n0\n0\n*\n*\n*\n6' # an end component, after the cross-midnight start
        '3\n*\n*\n*\n22\n0\n0\n*\n*\n*\n6\n0\n0' # type question of a validated range
        '7'                    # type question of the annotated flag
    )
    local p letter
    for p in "${prompts[@]}"; do
        for letter in b m Q; do
            answer "$(printf "1\n1\n${p}\n${letter}\nb\nb\nq\n")"
            echo "prompt: $p, letter: $letter"
            [ "$status" -eq 0 ]
            # The add-filter menu comes again, the filter management menu and
            # the main menu follow; q did not end the program.
            [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 2 ]
            [ "$(count_line 'FILTER VERWALTEN')" -eq 2 ]
            [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
            [ "$(count_line '    -> keine Filter gesetzt')" -eq 6 ]
            [ "$(grep -c 'hinzugefügt' <<<"$output")" -eq 0 ]
            [ "${lines[-2]}" = "Auswahl: Programmende" ]
        done
    done
}

@test "a wrong answer at a value prompt is refused and asked again" {
    answer $'1\n1\n1\n99\n4o4\nm\nb\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: Status Code eingeben (z.B. 200, 404, 500): ERROR: Wert muss zwischen 100 und 599 liegen. Bitte erneut versuchen.')" -eq 1 ]
    [ "$(count_line "Status Code eingeben (z.B. 200, 404, 500): ERROR: '4o4' ist keine gültige Zahl. Bitte erneut versuchen.")" -eq 1 ]
    # m cancelled only the dialog: the add-filter menu came again.
    [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 2 ]
    [ "$(count_line '    -> keine Filter gesetzt')" -eq 6 ]
}

@test "a method too long for the console is refused and a method of eight letters is taken" {
    answer $'1\n1\n5\nPROPPATCH\nATYPICAL\n1\nb\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line "Auswahl: HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): ERROR: Eingabe zu lang. Bitte erneut versuchen.")" -eq 1 ]
    [ "$(count_line 'Auswahl: Method-Filter hinzugefügt. Gesamt: 1')" -eq 1 ]
    [ "$(count_line '      -f --method=ATYPICAL ')" -eq 3 ]
}

@test "setting the annotated flag twice keeps one filter, now excluding" {
    answer $'1\n1\n7\n1\n7\n2\nb\n2\n0\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: Annotations-Flag Filter hinzugefügt.')" -eq 2 ]
    [ "$(count_line '      -f --annotated=!true ')" -eq 4 ]
    [ "$(count_line ' 1. Annotierte Einträge (ausschließen)')" -eq 1 ]
    [ "$(count_line 'Filter zum Löschen auswählen (1-1) oder 0 für Abbrechen: ')" -eq 1 ]
}

@test "a time range refused by the validation stores nothing" {
    answer $'1\n1\n3\n2026\n*\n*\n*\n*\n*\n2025\n*\n*\n*\n*\n*\nb\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(grep -c '^Jahr (z.B. 2025).*ERROR: Start year (2026) is after end year (2025)$' <<<"$output")" -eq 1 ]
    [ "$(line_after 'Filter validation failed. Please try again.')" = "" ]
    [ "$(count_line 'Filter validation failed. Please try again.')" -eq 1 ]
    [ "$(grep -c 'Filter-Typ wählen' <<<"$output")" -eq 0 ]
    [ "$(count_line '    -> keine Filter gesetzt')" -eq 6 ]
}

@test "a kind at its limit of 100 filters is refused without a question" {
    local codes
    codes=$(seq -s, 100 199)
    answer $'1\n1\n1\nb\nb\nq\n' "--status=$codes"
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: ERROR: Maximale Anzahl Status-Code Filter erreicht (100)!')" -eq 1 ]
    [ "$(grep -c 'Status Code eingeben' <<<"$output")" -eq 0 ]
}

@test "an unknown choice in the add-filter menu is refused, a word shows the menu again" {
    answer $'1\n1\n9\n0\nx\nm\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: ERROR: Ungültige Auswahl! Bitte wählen Sie 1-8 oder b/m/q.')" -eq 2 ]
    [ "$(count_line 'FILTER HINZUFÜGEN')" -eq 4 ]
    # m at the add-filter menu leads past the filter management to the main menu.
    [ "$(count_line 'FILTER VERWALTEN')" -eq 1 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
}

# --- Filter management, delete and reset --------------------------------------

@test "the delete list numbers the filters in kind order and deleting the annotated flag moves the later ones up" {
    answer $'1\n2\n4\n2\n5\n0\n2\nq\nb\nq\n' --annotation=Scanner --annotated=true \
        '--timerange=*-*-*-22-*-*:*-*-*-06-*-*' --method=GET --status=!404
    [ "$status" -eq 0 ]
    expect_section 'FILTER LÖSCHEN' 'Filter zum Löschen auswählen (1-5) oder 0 für Abbrechen: Annotations-Flag-Filter gelöscht.' <<'EOF'
FILTER LÖSCHEN
Aktuelle Filter:

 1. Status-Code: 404 (ausschließen)
 2. HTTP-Methode: "GET" (einschließen)
 3. Zeitraum: *.*.* 22:*:* - *.*.* 06:*:* (einschließen) [Cross-Midnight]
 4. Annotierte Einträge (einschließen)
 5. Annotations-Filter: "Scanner" (einschließen)
Filter zum Löschen auswählen (1-5) oder 0 für Abbrechen: Annotations-Flag-Filter gelöscht.
EOF
    expect_section 'FILTER LÖSCHEN' 'Filter zum Löschen auswählen (1-4) oder 0 für Abbrechen: ' 2 <<'EOF'
FILTER LÖSCHEN
Aktuelle Filter:

 1. Status-Code: 404 (ausschließen)
 2. HTTP-Methode: "GET" (einschließen)
 3. Zeitraum: *.*.* 22:*:* - *.*.* 06:*:* (einschließen) [Cross-Midnight]
 4. Annotations-Filter: "Scanner" (einschließen)
Filter zum Löschen auswählen (1-4) oder 0 für Abbrechen: ERROR: Wert muss zwischen 0 und 4 liegen. Bitte erneut versuchen.
Filter zum Löschen auswählen (1-4) oder 0 für Abbrechen: 
EOF
    # 0 and q at the selection delete nothing; q does not end the program.
    [ "$(count_line 'Filter zum Löschen auswählen (1-4) oder 0 für Abbrechen: ')" -eq 2 ]
    [ "$(count_line '      -f --status=!404 --method=GET --timerange=*-*-*-22-*-*:*-*-*-06-*-* --annotation=Scanner ')" -eq 4 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
}

@test "deleting the first of three filters of a kind keeps the other two in order" {
    answer $'1\n2\n1\n2\n0\nb\nq\n' --url=.git,login,about \
        --timerange=2025-03-05-14-30-00:2025-03-05-15-00-00
    [ "$status" -eq 0 ]
    [ "$(count_line 'Filter zum Löschen auswählen (1-4) oder 0 für Abbrechen: URL-Filter gelöscht.')" -eq 1 ]
    expect_section 'FILTER LÖSCHEN' 'Filter zum Löschen auswählen (1-3) oder 0 für Abbrechen: ' 2 <<'EOF'
FILTER LÖSCHEN
Aktuelle Filter:

 1. URL-Pfad: "login" (einschließen)
 2. URL-Pfad: "about" (einschließen)
 3. Zeitraum: 05.03.2025 14:30:00 - 05.03.2025 15:00:00 (einschließen)
Filter zum Löschen auswählen (1-3) oder 0 für Abbrechen: 
EOF
    [ "$(count_line '      -f --url=login,about --timerange=2025-03-05-14-30-00:2025-03-05-15-00-00 ')" -eq 3 ]
}

@test "deleting with no filter set says so and asks nothing" {
    answer $'1\n2\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: Keine Filter gesetzt zum Löschen.')" -eq 1 ]
    [ "$(grep -c 'Filter zum Löschen' <<<"$output")" -eq 0 ]
}

@test "resetting three filters asks once and empties the set" {
    answer $'1\n3\n1\n3\nb\nq\n' --status=200,304 --annotated=true
    [ "$status" -eq 0 ]
    expect_section 'FILTER ZURÜCKSETZEN' 'Auswahl: Alle Filter zurückgesetzt.' <<'EOF'
FILTER ZURÜCKSETZEN
WARNING: Alle 3 Filter werden gelöscht!

1. Ja, alle Filter löschen
2. Abbrechen
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
Auswahl: Alle Filter zurückgesetzt.
EOF
    [ "$(line_after 'Auswahl: Alle Filter zurückgesetzt.')" = "" ]
    expect_section 'FILTER ZURÜCKSETZEN' 'Keine Filter gesetzt zum Zurücksetzen.' 2 <<'EOF'
FILTER ZURÜCKSETZEN
Keine Filter gesetzt zum Zurücksetzen.
EOF
    [ "$(count_line '      -f --status=200,304 --annotated=true ')" -eq 2 ]
    [ "$(count_line '    -> keine Filter gesetzt')" -eq 3 ]
}

@test "the reset dialog refuses or cancels every other answer without changing the set" {
    # answer | what follows the prompt, up to the panel of the filter menu
    local cases=(
        '2|Auswahl: Zurücksetzen abgebrochen.||PREVIEW:'
        '7|Auswahl: ERROR: Ungültige Auswahl! Bitte wählen Sie 1-2 oder b/m/q.||PREVIEW:'
        'b|Auswahl: |PREVIEW:'
        'm|Auswahl: |PREVIEW:'
        'x|Auswahl: |PREVIEW:'
    )
    local c
    for c in "${cases[@]}"; do
        answer "$(printf "1\n3\n${c%%|*}\nb\nq\n")" --status=200
        echo "answer: ${c%%|*}"
        [ "$status" -eq 0 ]
        diff <(section 'FILTER ZURÜCKSETZEN' 'PREVIEW:') - <<EOF
FILTER ZURÜCKSETZEN
WARNING: Alle 1 Filter werden gelöscht!

1. Ja, alle Filter löschen
2. Abbrechen
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
$(tr '|' '\n' <<<"${c#*|}")
EOF
        # Back to the filter management menu with the panel, filter intact.
        [ "$(count_line 'FILTER VERWALTEN')" -eq 2 ]
        [ "$(count_line '      -f --status=200 ')" -eq 4 ]
    done
}

@test "q in the reset dialog ends the program" {
    answer $'1\n3\nq\n1\n' --status=200
    [ "$status" -eq 0 ]
    [ "${lines[-2]}" = "Auswahl: Programmende" ]
}

@test "the documentation is followed by the filter menu without the status panel" {
    answer $'1\n4\nb\nq\n'
    [ "$status" -eq 0 ]
    expect_section 'FILTER VERWALTEN' 'FILTER VERWALTEN' <<'EOF'
FILTER VERWALTEN
1. Filter hinzufügen
2. Filter löschen
3. Alle Filter zurücksetzen
4. Filter-Dokumentation anzeigen
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
Auswahl: 
FILTER-DOKUMENTATION
===================

GRUNDLEGENDE SYNTAX:
  --filtertyp=wert1,wert2,wert3    Mehrere Werte kommagetrennt
  --filtertyp=!wert                Ausschluss (mit ! Präfix)
  --filtertyp=wert1,!wert2         Gemischt: wert1 einschließen, wert2 ausschließen

VERFÜGBARE FILTER:
  --status=200,404,500             HTTP-Status-Codes
  --ip=192.168.1.100,10.0.0.5     IP-Adressen (exakt)
  --method=GET,POST,ATYPICAL       HTTP-Methoden
  --useragent=bot,crawler,scanner  User-Agent Teilstrings
  --url=.git,.env,wp-admin         URL-Pfad Teilstrings
  --annotated=true                 Nur annotierte Einträge
  --annotation=SQL,XSS             Annotations-Teilstrings
  --timerange=START:END            Zeiträume (siehe unten)

ZEITRAUM-SYNTAX:
  Format: YYYY-MM-DD-HH-MM-SS:YYYY-MM-DD-HH-MM-SS
  Beispiel: 2025-08-31-08-00-00:2025-08-31-18-00-00
  Ausschluss: !2025-08-31-02-00-00:2025-08-31-06-00-00

FILTER-LOGIK:
  1. Ausschlussfilter (!) haben IMMER Vorrang
  2. UND-Verknüpfung zwischen verschiedenen Filtertypen
  3. ODER-Verknüpfung innerhalb gleicher Filtertypen

PRAKTISCHE BEISPIELE:

SICHERHEITSANALYSE:
Verdächtige Pfad-Zugriffe finden:
  --url=.git,.env,wp-admin,phpmyadmin
  > Zeigt Zugriffe auf Git-Repos, Config-Dateien oder Admin-Bereiche

SQL-Injection Versuche:
  --annotation=SQL --url=select,union,drop
  > Kombiniert automatische Erkennung mit manuellen Mustern

Bot-Traffic ausschließen:
  --useragent=!bot,!crawler,!spider --status=200
  > Nur erfolgreiche Requests ohne Bot-Traffic

PERFORMANCE-ANALYSE:
Server-Fehler in Geschäftszeiten:
  --timerange=2025-08-31-08-00-00:2025-08-31-18-00-00 --status=500,502,503
  > 5xx Fehler nur während Arbeitszeit

Wartungszeit ausschließen:
  --timerange=!2025-08-31-02-00-00:2025-08-31-06-00-00 --status=!200
  > Alle Fehler außerhalb der Wartungszeit

ANOMALIE-ERKENNUNG:
Alle verdächtigen Aktivitäten:
  --annotated=true
  > Zeigt alle automatisch erkannten Anomalien

Lange Payloads von bestimmten IPs:
  --annotation=Long --ip=!192.168.1.0
  > Verdächtig lange Requests von externen IPs

FORENSIK:
Angriffsmuster in kritischem Zeitfenster:
  --timerange=2025-08-31-14-30-00:2025-08-31-15-30-00 --status=403,404 --annotation=Scanner,SQL,XSS
  > Detaillierte Analyse eines Sicherheitsvorfalls

Fehlgeschlagene Login-Versuche:
  --url=login,signin,auth --status=401,403 --annotation=Failed
  > Brute-Force Angriffe auf Login-Bereiche

TRAFFIC-BEREINIGUNG:
Nur menschlicher Traffic:
  --useragent=!bot,!crawler,!scanner --method=!PROPFIND --status=200,304
  > Erfolgreiche Requests ohne automatisierten Traffic

Administrative Zugriffe ausschließen:
  --ip=!192.168.1.10,!10.0.0.100 --url=!admin,!manager
  > Traffic ohne Admin-IPs und Admin-Bereiche

HÄUFIGE KOMBINATIONEN:
DDoS-Verdacht:
  --status=429,503,502 --annotation=Rate
  > Überlastungsindikationen und Rate-Limiting

Webshell-Suche:
  --url=.php,cmd=,exec= --annotation=Shell --method=POST,GET
  > Verdächtige PHP-Aufrufe und Shell-Aktivitäten

Normale Website-Nutzung:
  --status=200,304 --method=GET,POST --useragent=!bot --annotated=!true
  > Sauberer, erfolgreicher Website-Traffic ohne Anomalien

ANNOTATIONEN (automatisch erkannt):
  Long Payload    - Verdächtig lange Anfragen
  Git Access      - Zugriff auf .git Verzeichnisse
  Config Access   - Zugriff auf Konfigurationsdateien
  WP Attack       - WordPress-spezifische Angriffe
  SQL Injection   - SQL-Injection Versuche
  XSS Attempt     - Cross-Site-Scripting Versuche
  Scanner/Bot     - Automatisierte Scanner
  Path Traversal  - Directory-Traversal Angriffe
  Failed Auth     - Fehlgeschlagene Authentifizierung
  Shell Access    - Webshell-Zugriffe

WILDCARD-ZEITFILTER BEISPIELE (mit Cross-Midnight Support):

CROSS-MIDNIGHT BEREICHE:
Nachtschicht (22:00-06:00):
  --timerange=*-*-*-22-00-00:*-*-*-06-00-00
  > Automatisch als Cross-Midnight erkannt
  > Matched 22:00-23:59 UND 00:00-06:00

Wartungsfenster ausschließen (02:00-05:00):
  --timerange=!*-*-*-02-00-00:*-*-*-05-00-00
  > Schließt 02:00-05:00 jeden Tag aus

Wochenend-Abende (Freitag 18:00 bis Montag 08:00):
  --timerange=*-*-*-18-00-00:*-*-*-08-00-00
  > Cross-Midnight wird erkannt und korrekt behandelt

GESCHÄFTSZEITEN-MUSTER:
Normale Arbeitszeit:
  --timerange=*-*-*-08-00-00:*-*-*-18-00-00
  > 8:00-18:00 jeden Tag

Außerhalb der Geschäftszeiten:
  --timerange=*-*-*-18-00-01:*-*-*-07-59-59
  > Cross-Midnight: 18:00-Mitternacht UND Mitternacht-08:00

MONATSSPEZIFISCHE MUSTER:
Sommer-Monate (Juni-August):
  --timerange=*-06-*-*-*-*:*-08-*-*-*-*
  > Alle Sommer-Aktivitäten


FILTER VERWALTEN
EOF
    [ "$(count_line 'FILTER VERWALTEN')" -eq 2 ]
    # Panels: main menu, filter management, main menu again; none after the page.
    [ "$(count_line 'PREVIEW:')" -eq 3 ]
}

@test "an unknown choice in the filter management menu is refused, a word shows the menu again" {
    answer $'1\n5\nzz\nm\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: ERROR: Ungültige Auswahl! Bitte wählen Sie 1-4 oder b/m/q.')" -eq 1 ]
    [ "$(count_line 'FILTER VERWALTEN')" -eq 3 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
}

# --- Data menu ------------------------------------------------------------------

@test "the data menu shows its counts and items and b leads back to the main menu" {
    answer $'2\nb\nq\n' --status=200
    [ "$status" -eq 0 ]
    expect_section 'DATEN ANZEIGEN UND EXPORTIEREN' 'Navigation: [b]Zurück [m]Hauptmenü [q]Beenden' <<'EOF'
DATEN ANZEIGEN UND EXPORTIEREN
Verfügbare Einträge: 2 (gefiltert von 6)

1. Alle gefilterten Einträge anzeigen
2. Als CSV exportieren (Timesketch-kompatibel)
3. Top 20 IP-Adressen anzeigen
4. Top 20 User-Agents anzeigen
5. Annotierte Einträge anzeigen
Navigation: [b]Zurück [m]Hauptmenü [q]Beenden
EOF
    [ "$(line_after 'Navigation: [b]Zurück [m]Hauptmenü [q]Beenden')" = "Auswahl: " ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
    [ "$(count_line 'PREVIEW:')" -eq 3 ]
}

@test "m and q at the data menu lead to the main menu and to the end" {
    answer $'2\nm\n2\nq\n1\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
    [ "$(count_line 'DATEN ANZEIGEN UND EXPORTIEREN')" -eq 2 ]
    [ "${lines[-2]}" = "Auswahl: Programmende" ]
}

@test "1000 passing entries are listed at once, and the menu follows below the table" {
    make_log "$BATS_TEST_TMPDIR/1000.log" 1000
    LOG="$BATS_TEST_TMPDIR/1000.log"
    answer $'2\n1\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(grep -c 'WARNING' <<<"$output")" -eq 0 ]
    [ "$(grep -c '^| 2025-08-31T10:' <<<"$output")" -eq $((1000 + 3 * 10)) ]
    [ "$(line_after 'Insgesamt 1000 Einträge gefunden.')" = "" ]
    expect_section 'Insgesamt 1000 Einträge gefunden.' 'Verfügbare Einträge: 1000 (gefiltert von 1000)' <<'EOF'
Insgesamt 1000 Einträge gefunden.

DATEN ANZEIGEN UND EXPORTIEREN
Verfügbare Einträge: 1000 (gefiltert von 1000)
EOF
    [ "$(count_line 'PREVIEW:')" -eq 3 ]
}

@test "1001 passing entries are listed only after the operator confirms" {
    make_log "$BATS_TEST_TMPDIR/1001.log" 1001
    LOG="$BATS_TEST_TMPDIR/1001.log"
    answer $'2\n1\n2\n1\nb\n1\n3\n1\nb\nq\n'
    [ "$status" -eq 0 ]
    expect_section 'WARNING: Die Anzeige von 1001 Einträgen in der Kommandozeile ist unübersichtlich.' 'PREVIEW:' <<'EOF'
WARNING: Die Anzeige von 1001 Einträgen in der Kommandozeile ist unübersichtlich.
Empfehlung: Verwenden Sie den CSV-Export für große Datenmengen.

1. Trotzdem anzeigen
2. Abbrechen
Auswahl: Anzeige abgebrochen.

PREVIEW:
EOF
    # 2 and b cancel, each followed by the data menu with its panel; 3 is
    # refused and asked again; 1 shows the table.
    [ "$(count_line 'Auswahl: Anzeige abgebrochen.')" -eq 2 ]
    [ "$(count_line 'Auswahl: ERROR: Wert muss zwischen 1 und 2 liegen. Bitte erneut versuchen.')" -eq 1 ]
    [ "$(count_line 'Insgesamt 1001 Einträge gefunden.')" -eq 1 ]
    [ "$(grep -c '^| 2025-08-31T10:' <<<"$output")" -eq $((1001 + 5 * 10)) ]
    [ "$(count_line 'DATEN ANZEIGEN UND EXPORTIEREN')" -eq 4 ]
    [ "$(count_line 'HAUPTMENÜ')" -eq 2 ]
}

@test "the annotated view overrides an excluding annotated filter for one table and restores it" {
    answer $'2\n5\nb\nq\n' '--annotated=!true' --status=!401
    [ "$status" -eq 0 ]
    expect_section 'Insgesamt 2 Einträge gefunden.' 'Verfügbare Einträge: 3 (gefiltert von 6)' <<'EOF'
Insgesamt 2 Einträge gefunden.

DATEN ANZEIGEN UND EXPORTIEREN
Verfügbare Einträge: 3 (gefiltert von 6)
EOF
    # The table holds the annotated entries that pass the other filters:
    # not status 401, so the probes of .git and of wp-login.php.
    local table
    table=$(section 'Verfügbare Einträge: 3 (gefiltert von 6)' 'Insgesamt 2 Einträge gefunden.' | grep '^| 2025')
    [ "$(wc -l <<<"$table")" -eq 2 ]
    grep -q '^| 2025-08-31T12:00:00 | 10.0.0.2 .*/.git/config' <<<"$table"
    grep -q '^| 2025-09-01T14:00:00 | 10.0.0.3 .*/wp-login.php' <<<"$table"
    # The panel of the main menu afterwards shows the excluding filter again.
    [ "$(count_line '      -f --status=!401 --annotated=!true ')" -eq 3 ]
    [ "$(count_line '    3 von 6 Einträgen entsprechen den Filtern')" -eq 3 ]
}

@test "the annotated view with no annotated entry passing prints an empty table" {
    answer $'2\n5\nb\nq\n' --status=200
    [ "$status" -eq 0 ]
    expect_section 'Insgesamt 0 Einträge gefunden.' 'DATEN ANZEIGEN UND EXPORTIEREN' <<'EOF'
Insgesamt 0 Einträge gefunden.
Keine Einträge gefunden, die dem Filter entsprechen.

DATEN ANZEIGEN UND EXPORTIEREN
EOF
}

@test "the top lists rank the passing entries and the menu follows below them" {
    answer $'2\n3\n4\nb\nq\n'
    [ "$status" -eq 0 ]
    expect_section 'TOP 20 IP-ADRESSEN' 'DATEN ANZEIGEN UND EXPORTIEREN' <<'EOF'
TOP 20 IP-ADRESSEN
Rang | IP-Adresse       | Anzahl Anfragen
-----|------------------|----------------
1    | 10.0.0.1         | 3
2    | 10.0.0.2         | 1
3    | 192.168.1.5      | 1
4    | 10.0.0.3         | 1

Insgesamt 4 verschiedene IP-Adressen gefunden.

DATEN ANZEIGEN UND EXPORTIEREN
EOF
    expect_section 'TOP 20 USER AGENTS' 'DATEN ANZEIGEN UND EXPORTIEREN' <<'EOF'
TOP 20 USER AGENTS
Rang | User Agent                          | Anzahl Anfragen
-----|--------------------------------------|----------------
1    | Mozilla/5.0                        | 3
2    | curl/7.88.1                        | 1
3    | Mozilla/5.0 (X11; Linux)           | 1
4    | sqlmap/1.7                         | 1

Insgesamt 4 verschiedene User Agents gefunden.

DATEN ANZEIGEN UND EXPORTIEREN
EOF
    # Panels: main menu, data menu, main menu; none after a top list.
    [ "$(count_line 'PREVIEW:')" -eq 3 ]
}

# Large enough for the count, the top lists and the filter windows of the
# table and the export to split into blocks on several threads, which is
# what the ThreadSanitizer pass needs to see.
@test "on a store of many blocks the panel, table, export and top lists agree under a filter" {
    cd "$BATS_TEST_TMPDIR"
    LOG="$BATS_TEST_TMPDIR/blocks.log"
    # 25 addresses and 3 agents in turn; every fourth request a 404.
    awk 'BEGIN {
        for (i = 0; i < 20000; i++)
            printf "10.2.0.%d - - [31/Aug/2025:10:%02d:%02d +0000] \"GET /p%d HTTP/1.1\" %d 100 \"-\" \"agent-%d\"\n",
                i % 25, int(i / 60) % 60, i % 60, i, i % 4 == 0 ? 404 : 200, i % 3
    }' >"$LOG"
    answer $'2\n1\n1\n2\nblocks\n3\n4\nb\nq\n' --status=200
    [ "$status" -eq 0 ]
    [ "$(count_line '    15000 von 20000 Einträgen entsprechen den Filtern')" -ge 3 ]
    [ "$(count_line 'Insgesamt 15000 Einträge gefunden.')" -eq 1 ]
    # The table's rows and ten in each panel's preview, none of them a 404.
    [ "$(grep -c '^| 2025-08-31T10:.* | 200    |' <<<"$output")" -eq $((15000 + 10 * $(count_line 'PREVIEW:'))) ]
    [ "$(grep -c '^| 2025-08-31T10:' <<<"$output")" -eq "$(grep -c '^| 2025-08-31T10:.* | 200    |' <<<"$output")" ]
    [ "$(wc -l <blocks.csv)" -eq 15001 ]
    # Each address passes 600 times: a fourth of its 800 requests are 404s.
    [ "$(count_line 'Insgesamt 25 verschiedene IP-Adressen gefunden.')" -eq 1 ]
    [ "$(section 'TOP 20 IP-ADRESSEN' 'Insgesamt 25 verschiedene IP-Adressen gefunden.' |
        grep -cE '^[0-9]+ +\| 10\.2\.0\.[0-9]+ +\| 600$')" -eq 20 ]
    expect_section 'TOP 20 USER AGENTS' 'Insgesamt 3 verschiedene User Agents gefunden.' <<'EOF'
TOP 20 USER AGENTS
Rang | User Agent                          | Anzahl Anfragen
-----|--------------------------------------|----------------
1    | agent-1                            | 5000
2    | agent-2                            | 5000
3    | agent-0                            | 5000

Insgesamt 3 verschiedene User Agents gefunden.
EOF
}

@test "log text with control bytes reaches a pipe unchanged in the table and the top list" {
    LOG="$BATS_TEST_TMPDIR/title.log"
    printf '10.0.0.7 - - [31/Aug/2025:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "\033]0;PWNED\007\033[2J"\n' >"$LOG"
    answer $'2\n1\n4\nq\n'
    [ "$status" -eq 0 ]
    local agent=$'\e]0;PWNED\a\e[2J'
    [ "$(count_line "| 2025-08-31T10:00:00 | 10.0.0.7        | GET     | /                                | 200    | 5     | -                    | $agent                 |                      |")" -eq 3 ]
    [ "$(count_line "1    | $agent                     | 1")" -eq 1 ]
}

@test "export from the data menu writes the passing entries and shows the panel again" {
    cd "$BATS_TEST_TMPDIR"
    answer $'2\n2\ndataexport\nb\nq\n' --annotated=true
    [ "$status" -eq 0 ]
    expect_section 'INFO: Schreibe Datei dataexport.csv...' 'PREVIEW:' <<'EOF'
INFO: Schreibe Datei dataexport.csv...
INFO: 3 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'dataexport.csv' exportiert.

PREVIEW:
EOF
    [ "$(count_line 'DATEN ANZEIGEN UND EXPORTIEREN')" -eq 2 ]
    [ "$(wc -l <dataexport.csv)" -eq 4 ]
    grep -q '"\[ ""Scanner/Bot"",""Failed Auth"" \]"$' dataexport.csv
}

@test "an unknown choice in the data menu is refused, a word shows the panel and menu again" {
    answer $'2\n6\nabc\nb\nq\n'
    [ "$status" -eq 0 ]
    [ "$(count_line 'Auswahl: ERROR: Ungültige Auswahl! Bitte wählen Sie 1-5 oder b/m/q.')" -eq 1 ]
    [ "$(count_line 'DATEN ANZEIGEN UND EXPORTIEREN')" -eq 3 ]
    [ "$(count_line 'PREVIEW:')" -eq 5 ]
}
