#!/usr/bin/env bats
# Hostile inputs and broken surroundings: unreadable files, damaged gzip data,
# huge lines and arguments, full devices and a standard input that has ended.
# Each gets its message and its exit status; none may crash, hang or leak
# (the sanitizer pass of the suite runs these cases with leak detection on).

load helpers

LINE_A='0.0.0.0 - - [31/Aug/2025:00:11:42 +0000] "GET /.git/config HTTP/1.1" 400 255 "-" "Mozilla/5.0" "-"'
LINE_B='198.51.100.4 - - [31/Aug/2025:08:12:00 +0000] "POST /wp-login.php HTTP/1.1" 200 1024 "-" "python-requests/2.31" "-"'
LINE_C='203.0.113.9 - - [31/Aug/2025:13:13:00 +0000] "GET /index.html HTTP/1.1" 304 0 "-" "curl/8.5.0" "-"'

setup() {
    LOG="$BATS_TEST_TMPDIR/access.log"
    printf '%s\n' "$LINE_A" "$LINE_B" "$LINE_C" >"$LOG"
}

teardown() {
    if [ -n "${NOBODY_DIR:-}" ]; then
        rm -rf "$NOBODY_DIR"
    fi
}

# The exact line must be one of the lines of the output.
has_line() {
    local want=$1 line
    for line in "${lines[@]}"; do
        [ "$line" = "$want" ] && return 0
    done
    echo "missing line: $want" >&2
    return 1
}

# No line of the output may begin with the given text.
lacks_line_starting() {
    local prefix=$1 line
    for line in "${lines[@]}"; do
        if [[ "$line" == "$prefix"* ]]; then
            echo "unexpected line: $line" >&2
            return 1
        fi
    done
}

# How many lines of the output contain the text.
count_lines_with() {
    local text=$1 line n=0
    for line in "${lines[@]}"; do
        [[ "$line" == *"$text"* ]] && n=$((n + 1))
    done
    echo "$n"
}

# The run ended the way q at a menu ends it.
ends_like_quit() {
    [[ "$output" == *"Programmende"$'\n'"$FREE_1000" ]]
}

# Root reads every file whatever its mode, so the cases of unreadable files
# run as the unprivileged user nobody, with a copy of the binary and the logs
# in a directory that user can read. Sets AS_USER (the command prefix) and
# NOBODY_DIR, or skips.
prepare_unprivileged() {
    AS_USER=()
    NOBODY_DIR=$(mktemp -d /tmp/quendril-fault.XXXXXX)
    chmod 755 "$NOBODY_DIR"
    cp "$BIN" "$NOBODY_DIR/quendril"
    chmod 755 "$NOBODY_DIR/quendril"
    RUN_BIN="$NOBODY_DIR/quendril"
    if [ "$(id -u)" -ne 0 ]; then
        return 0
    fi
    if ! command -v setpriv >/dev/null 2>&1; then
        skip "running as root and setpriv is missing: cannot make a file unreadable"
    fi
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    if ! "${AS_USER[@]}" "$RUN_BIN" -h </dev/null >/dev/null 2>&1; then
        skip "the user nobody (group nogroup) cannot run the binary from $NOBODY_DIR"
    fi
}

need_python() {
    command -v python3 >/dev/null 2>&1 || skip "python3 is needed to write this input"
}

# Writes a gzip file holding the three lines, compressed with a full flush
# after each line, and cut right after the flush of the second line: the
# file ends inside its gzip stream, but at a point where two whole lines are
# decodable.
write_gzip_cut_after_two_lines() {
    need_python
    python3 - "$1" "$LINE_A" "$LINE_B" "$LINE_C" <<'EOF'
import sys, zlib
path, lines = sys.argv[1], sys.argv[2:]
z = zlib.compressobj(6, zlib.DEFLATED, 31)
data = b""
for i, line in enumerate(lines):
    data += z.compress((line + "\n").encode()) + z.flush(zlib.Z_FULL_FLUSH)
    if i == 1:
        cut = len(data)
data += z.flush()
open(path, "wb").write(data[:cut])
EOF
}

# ---- unreadable files and directories ----

@test "an unreadable file in a log directory is reported and the other logs are loaded" {
    prepare_unprivileged
    mkdir -m 755 "$NOBODY_DIR/logs"
    cp "$LOG" "$NOBODY_DIR/logs/access.log"
    chmod 644 "$NOBODY_DIR/logs/access.log"
    cp "$LOG" "$NOBODY_DIR/logs/secret.log"
    chmod 000 "$NOBODY_DIR/logs/secret.log"
    run timeout 20 "${AS_USER[@]}" "$RUN_BIN" "$NOBODY_DIR/logs" </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Kann Datei '$NOBODY_DIR/logs/secret.log' nicht öffnen!"
    has_line "INFO: Lade Datei: $NOBODY_DIR/logs/access.log"
    has_line "  -> 3 Einträge aus dieser Datei geladen."
    has_line "INFO: Insgesamt 2 .log Dateien verarbeitet."
    has_line "INFO: Erfolgreich 3 Einträge insgesamt geladen."
    has_line "Geladen: 3 Einträge aus $NOBODY_DIR/logs"
}

@test "an unreadable directory named like a log inside a log directory is reported as a file that cannot be opened" {
    prepare_unprivileged
    mkdir -m 755 "$NOBODY_DIR/logs"
    cp "$LOG" "$NOBODY_DIR/logs/access.log"
    chmod 644 "$NOBODY_DIR/logs/access.log"
    mkdir -m 000 "$NOBODY_DIR/logs/old.log"
    run timeout 20 "${AS_USER[@]}" "$RUN_BIN" "$NOBODY_DIR/logs" </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Kann Datei '$NOBODY_DIR/logs/old.log' nicht öffnen!"
    has_line "INFO: Insgesamt 2 .log Dateien verarbeitet."
    has_line "INFO: Erfolgreich 3 Einträge insgesamt geladen."
}

@test "an unreadable log directory leaves the summary with no entries and the interactive mode with status 1" {
    prepare_unprivileged
    mkdir -m 000 "$NOBODY_DIR/logs"
    run timeout 20 "${AS_USER[@]}" "$RUN_BIN" "$NOBODY_DIR/logs" </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Kann Verzeichnis '$NOBODY_DIR/logs' nicht öffnen!"
    lacks_line_starting "INFO: Erfolgreich"
    has_line "Geladen: 0 Einträge aus $NOBODY_DIR/logs"

    run timeout 20 "${AS_USER[@]}" "$RUN_BIN" "$NOBODY_DIR/logs" -i </dev/null
    [ "$status" -eq 1 ]
    has_line "ERROR: Kann Verzeichnis '$NOBODY_DIR/logs' nicht öffnen!"
    has_line "ERROR: Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate."
    [[ "$output" == *"$FREE_1000" ]]
}

@test "a readable subdirectory named like a log yields no entries and the other logs still load" {
    mkdir "$BATS_TEST_TMPDIR/logs" "$BATS_TEST_TMPDIR/logs/archive.log" "$BATS_TEST_TMPDIR/logs/old.gz"
    cp "$LOG" "$BATS_TEST_TMPDIR/logs/access.log"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/logs" </dev/null
    [ "$status" -eq 0 ]
    has_line "INFO: Insgesamt 3 .log Dateien verarbeitet."
    has_line "INFO: Erfolgreich 3 Einträge insgesamt geladen."
    [ "$(count_lines_with "Einträge aus dieser Datei geladen.")" -eq 3 ]
}

# ---- damaged gzip files ----

@test "a gzip file cut off after two flushed lines loads those two lines without a warning" {
    write_gzip_cut_after_two_lines "$BATS_TEST_TMPDIR/cut.log.gz"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/cut.log.gz" </dev/null
    [ "$status" -eq 0 ]
    has_line "INFO: Dekomprimiere Datei: $BATS_TEST_TMPDIR/cut.log.gz"
    has_line " -> 2 Einträge aus dieser Datei geladen."
    lacks_line_starting "WARNING: Datei"
}

@test "a gzip file without its trailer loads every line without a warning" {
    gzip -c "$LOG" | head -c -8 >"$BATS_TEST_TMPDIR/notrailer.log.gz"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/notrailer.log.gz" </dev/null
    [ "$status" -eq 0 ]
    has_line " -> 3 Einträge aus dieser Datei geladen."
    lacks_line_starting "WARNING: Datei"
}

@test "garbage after a gzip member is reported and the member's lines stay loaded" {
    { gzip -c "$LOG"; printf 'this is not gzip\n'; } >"$BATS_TEST_TMPDIR/garbage.log.gz"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/garbage.log.gz" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: Datei $BATS_TEST_TMPDIR/garbage.log.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen."
    has_line " -> 3 Einträge aus dieser Datei geladen."
    has_line "INFO: Erfolgreich 3 Einträge insgesamt geladen."
}

# Writes a gzip file of one stored (uncompressed) block holding the three
# lines, cut 25 bytes into the third: the decodable text ends inside it.
write_gzip_cut_inside_third_line() {
    need_python
    python3 - "$1" "$LINE_A" "$LINE_B" "$LINE_C" <<'EOF'
import sys, zlib
path, lines = sys.argv[1], sys.argv[2:]
z = zlib.compressobj(0, zlib.DEFLATED, 31)
data = z.compress("".join(line + "\n" for line in lines).encode()) + z.flush()
# The gzip header, then the stored block's own five bytes.
open(path, "wb").write(data[:10 + 5 + len(lines[0]) + len(lines[1]) + 2 + 25])
EOF
}

@test "a gzip file cut inside its third line loads the two whole lines, alone and in a log directory" {
    mkdir "$BATS_TEST_TMPDIR/nginx"
    write_gzip_cut_inside_third_line "$BATS_TEST_TMPDIR/nginx/cut.log.gz"
    cp "$LOG" "$BATS_TEST_TMPDIR/nginx/access.log"
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/nginx/cut.log.gz" </dev/null
        [ "$status" -eq 0 ]
        [ "${lines[1]}" = "INFO: Dekomprimiere Datei: $BATS_TEST_TMPDIR/nginx/cut.log.gz" ]
        [ "${lines[2]}" = " -> 2 Einträge aus dieser Datei geladen." ]
        has_line "INFO: Erfolgreich 2 Einträge insgesamt geladen."
        QUENDRIL_THREADS=$threads run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/nginx" </dev/null
        [ "$status" -eq 0 ]
        grep -A1 -xF "INFO: Dekomprimiere Datei: $BATS_TEST_TMPDIR/nginx/cut.log.gz" <<<"$output" | tail -n 1 |
            grep -qx ' -> 2 Einträge aus dieser Datei geladen.'
        has_line "INFO: Erfolgreich 5 Einträge insgesamt geladen."
        lacks_line_starting "WARNING: Datei"
        lacks_line_starting "Logeintrag:"
    done
}

@test "a gzip member that ends cleanly keeps its last line without a line break" {
    printf '%s\n%s' "$LINE_A" "$LINE_B" | gzip -c >"$BATS_TEST_TMPDIR/last.log.gz"
    # Also when garbage follows the member.
    { cat "$BATS_TEST_TMPDIR/last.log.gz"; printf 'garbage'; } >"$BATS_TEST_TMPDIR/tail.log.gz"
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/last.log.gz" </dev/null
        [ "$status" -eq 0 ]
        has_line " -> 2 Einträge aus dieser Datei geladen."
        QUENDRIL_THREADS=$threads run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/tail.log.gz" </dev/null
        [ "$status" -eq 0 ]
        has_line " -> 2 Einträge aus dieser Datei geladen."
    done
}

# How many lines the gzip file $1 yields when its first member is inflated
# by zlib in 64 KiB pieces, in and out, without the output of the call that
# fails, and only whole lines are kept of a member that broke off.
lines_of_damaged_gzip() {
    python3 - "$1" <<'EOF'
import sys, zlib
data = open(sys.argv[1], "rb").read()
d = zlib.decompressobj(31)
out, pos, ended, failed = b"", 0, False, False
while not ended and not failed and pos < len(data):
    rest = data[pos:pos + 65536]
    pos += len(rest)
    while True:
        try:
            piece = d.decompress(rest, 65536)
        except zlib.error:
            failed = True
            break
        out += piece
        rest = d.unconsumed_tail
        if d.eof:
            ended = True
            break
        if len(piece) < 65536:
            break
if not ended:
    out = out[:out.rfind(b"\n") + 1]
print(out.count(b"\n"))
EOF
}

@test "a 20000-line gzip file with a wrong trailer CRC loads what zlib gives in 64 KiB pieces" {
    need_python
    gz="$BATS_TEST_TMPDIR/crc.log.gz"
    awk 'BEGIN { for (i = 1; i <= 20000; i++)
        printf "10.0.%d.%d - - [17/May/2025:10:05:03 +0200] \"GET /page/%d HTTP/1.1\" 200 %d \"-\" \"agent %d\"\n",
            i % 256, i % 200, i * 7919, i, i % 17 }' | gzip -c >"$gz"
    printf '\0\0\0\0' | dd of="$gz" bs=1 seek=$(($(stat -c %s "$gz") - 8)) conv=notrunc 2>/dev/null
    want=$(lines_of_damaged_gzip "$gz")
    [ "$want" -gt 19000 ] && [ "$want" -lt 20000 ]
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run timeout 20 "$BIN" "$gz" </dev/null
        [ "$status" -eq 0 ]
        [ "${lines[2]}" = "WARNING: Datei $gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen." ]
        [ "${lines[3]}" = " -> $want Einträge aus dieser Datei geladen." ]
    done
}

@test "an empty gzip file loads no entries without a warning" {
    : >"$BATS_TEST_TMPDIR/empty.log.gz"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/empty.log.gz" </dev/null
    [ "$status" -eq 0 ]
    has_line " -> 0 Einträge aus dieser Datei geladen."
    lacks_line_starting "WARNING: Datei"
}

@test "plain text and random bytes named gz are reported and load no entries" {
    need_python
    cp "$LOG" "$BATS_TEST_TMPDIR/plain.log.gz"
    python3 -c 'import random, sys; random.seed(11); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(70000)))' \
        >"$BATS_TEST_TMPDIR/random.log.gz"
    for name in plain random; do
        run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/$name.log.gz" </dev/null
        [ "$status" -eq 0 ]
        has_line "WARNING: Datei $BATS_TEST_TMPDIR/$name.log.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen."
        has_line " -> 0 Einträge aus dieser Datei geladen."
    done
}

# ---- huge and random lines ----

@test "a valid line of one megabyte is read whole as one entry" {
    local path
    path=$(head -c 1000000 /dev/zero | tr '\0' a)
    printf '%s\n' "$LINE_A" >"$BATS_TEST_TMPDIR/long.log"
    printf '1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] "GET /%s HTTP/1.1" 200 1 "-" "curl/8.5.0"\n' "$path" \
        >>"$BATS_TEST_TMPDIR/long.log"
    printf '%s\n' "$LINE_B" >>"$BATS_TEST_TMPDIR/long.log"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/long.log" </dev/null
    [ "$status" -eq 0 ]
    has_line "  -> 3 Einträge aus dieser Datei geladen."
}

@test "a malformed line of one megabyte ends the run with its message and the whole line" {
    local junk
    junk=$(head -c 1000000 /dev/zero | tr '\0' x)
    printf '%s\n%s\n' "$LINE_A" "$junk" >"$BATS_TEST_TMPDIR/junk.log"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/junk.log" </dev/null
    [ "$status" -eq 1 ]
    has_line "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel."
    has_line "Logeintrag: $junk"
    [[ "$output" == *"$FREE_1000" ]]
}

@test "a file of random bytes ends the run with the timestamp message and status 1" {
    need_python
    python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(65536)))' \
        >"$BATS_TEST_TMPDIR/random.log"
    run timeout 20 "$BIN" "$BATS_TEST_TMPDIR/random.log" </dev/null
    [ "$status" -eq 1 ]
    has_line "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel."
    has_line "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:"
    [[ "$output" == *"$FREE_1000" ]]
    lacks_line_starting "INFO: Erfolgreich"
}

# ---- export into broken places ----

@test "an export whose file is a link to a full device reports the write error and ends with status 0" {
    cd "$BATS_TEST_TMPDIR"
    ln -s /dev/full out.csv
    run timeout 20 "$BIN" "$LOG" -e out </dev/null
    [ "$status" -eq 0 ]
    has_line "INFO: Schreibe Datei out.csv..."
    has_line "ERROR: Fehler beim Schreiben der Datei 'out.csv'!"
    lacks_line_starting "INFO: 3 Logeinträge erfolgreich"
    [[ "$output" == *"$FREE_1000" ]]
}

@test "an export into a directory that does not exist reports it and creates nothing" {
    cd "$BATS_TEST_TMPDIR"
    run timeout 20 "$BIN" "$LOG" -e missing/out </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Kann Datei 'missing/out.csv' nicht erstellen!"
    [ ! -e missing ]
}

# Runs the program with regular files limited to one KiB and SIGXFSZ
# ignored, so that a write past that size fails as on a full disk.
run_with_small_files() {
    (
        trap '' XFSZ
        ulimit -f 1
        exec "$@"
    )
}

@test "a failed write leaves no new file behind: the export, the page and the menu's export" {
    mkdir "$BATS_TEST_TMPDIR/out"
    cd "$BATS_TEST_TMPDIR/out"
    local big="$BATS_TEST_DIRNAME/../../examples/logs/access.log"
    run run_with_small_files timeout 20 "$BIN" "$big" -e neu --report=seite </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Fehler beim Schreiben der Datei 'neu.csv'!"
    has_line "ERROR: Fehler beim Schreiben des Berichts 'seite.html'!"
    [ -z "$(ls -A)" ]
    run run_with_small_files timeout 20 "$BIN" "$big" -i <<<$'2\n2\nmenu\nq'
    [ "$status" -eq 0 ]
    has_line "ERROR: Fehler beim Schreiben der Datei 'menu.csv'!"
    [ -z "$(ls -A)" ]
    # A file that was there before keeps what it held.
    printf 'alt\n' >neu.csv
    run run_with_small_files timeout 20 "$BIN" "$big" -e neu </dev/null
    has_line "ERROR: Fehler beim Schreiben der Datei 'neu.csv'!"
    [ "$(cat neu.csv)" = "alt" ]
    [ "$(ls -A)" = "neu.csv" ]
}

# ---- standard input closed at every kind of prompt ----

@test "a closed standard input at the main menu ends the session as q does" {
    run timeout 20 "$BIN" "$LOG" -i </dev/null
    [ "$status" -eq 0 ]
    [ "$(count_lines_with "HAUPTMENÜ")" -eq 1 ]
    ends_like_quit
}

@test "a standard input that ends in the filter menu ends the session as q does" {
    run timeout 20 "$BIN" "$LOG" -i < <(printf '1\n')
    [ "$status" -eq 0 ]
    [ "$(count_lines_with "FILTER VERWALTEN")" -eq 1 ]
    ends_like_quit
}

@test "a standard input that ends at a value prompt cancels the dialog once and then ends the session" {
    # answers before the end | the prompt that meets the end | what must not happen
    local cases=(
        $'1\n1\n1\n|Status Code eingeben (z.B. 200, 404, 500): |Status-Code Filter hinzugefügt'
        $'1\n1\n2\n|IP-Adresse eingeben: |IP-Filter hinzugefügt'
        $'1\n1\n5\n|HTTP-Methode eingeben|Method-Filter hinzugefügt'
        $'1\n1\n3\n|(oder * für beliebig): |Zeitraum-Filter mit Wildcards hinzugefügt'
        $'1\n1\n3\n2025\n8\n31\n|(oder * für beliebig): |Zeitraum-Filter mit Wildcards hinzugefügt'
        $'1\n1\n1\n404\n|1. Einschließen (nur Status 404 anzeigen)|Status-Code Filter hinzugefügt'
        $'1\n1\n7\n|1. Einschließen (nur Einträge mit Annotationen)|Annotations-Flag Filter hinzugefügt'
    )
    local entry answers prompt forbidden
    for entry in "${cases[@]}"; do
        IFS='|' read -r answers prompt forbidden <<<"${entry//$'\n'/\\n}"
        run timeout 20 "$BIN" "$LOG" -i < <(printf '%b' "$answers")
        echo "answers: $answers" >&2
        [ "$status" -eq 0 ]
        [ "$(count_lines_with "$prompt")" -ge 1 ]
        [ "$(count_lines_with "$forbidden")" -eq 0 ]
        [ "$(count_lines_with "ERROR: Ungültige Eingabe. Bitte erneut versuchen.")" -eq 0 ]
        ends_like_quit
    done
}

@test "a standard input that ends at the delete question deletes nothing and ends the session" {
    run timeout 20 "$BIN" "$LOG" -f --status=404 -i < <(printf '1\n2\n')
    [ "$status" -eq 0 ]
    [ "$(count_lines_with "Filter zum Löschen auswählen (1-1) oder 0 für Abbrechen: ")" -eq 1 ]
    [ "$(count_lines_with "gelöscht")" -eq 0 ]
    ends_like_quit
}

@test "a closed standard input at the time-range question from the command line refuses the range and the run goes on" {
    run timeout 20 "$BIN" "$LOG" -f "--timerange=*-*-*-08-00-00:2025-08-31-18-00-00" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: Start year is wildcard but end year is specific. WARNING: Start month is wildcard but end month is specific. WARNING: Start day is wildcard but end day is specific. "
    has_line "Continue anyway? (1=Yes, 0=No): Filter validation failed. Not adding filter."
    has_line "Gefiltert: 3 Einträge entsprechen den Kriterien"
}

@test "a closed standard input at the export name prompt reports an invalid name and writes nothing" {
    cd "$BATS_TEST_TMPDIR"
    run timeout 20 "$BIN" "$LOG" -e </dev/null
    [ "$status" -eq 0 ]
    has_line "Dateiname für Timesketch-Export eingeben (ohne .csv): ERROR: Ungültiger Dateiname!"
    [ -z "$(find . -name '*.csv')" ]
}

# ---- oversized arguments and too many filters ----

@test "filter arguments of 100000 characters are cut or refused with their messages" {
    local big
    big=$(head -c 100000 /dev/zero | tr '\0' a)
    local cut1023=${big:0:1023} cut55=${big:0:55}

    run timeout 20 "$BIN" "$LOG" "--url=$big" </dev/null
    [ "$status" -eq 0 ]
    lacks_line_starting "WARNING"
    has_line "Gefiltert: 0 Einträge entsprechen den Kriterien"

    run timeout 20 "$BIN" "$LOG" "--useragent=$big" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: User agent Filterwert zu lang: $cut1023"
    has_line "Gefiltert: 3 Einträge entsprechen den Kriterien"

    run timeout 20 "$BIN" "$LOG" "--$big=1" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: Unbekannter Filtertyp: $cut55"

    run timeout 20 "$BIN" "$LOG" "--$big" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: Ungültiges Filter-Format, kein '=' gefunden: --$big"

    run timeout 20 "$BIN" "$LOG" "--timerange=$big" </dev/null
    [ "$status" -eq 0 ]
    has_line "ERROR: Missing ':' separator in timerange filter"
}

@test "a word of 100000 characters at a text prompt is refused and asked again" {
    local big
    big=$(head -c 100000 /dev/zero | tr '\0' a)
    run timeout 20 "$BIN" "$LOG" -i < <(printf '1\n1\n2\n%s\n' "$big")
    [ "$status" -eq 0 ]
    [ "$(count_lines_with "ERROR: Eingabe zu lang. Bitte erneut versuchen.")" -eq 1 ]
    [ "$(count_lines_with "IP-Filter hinzugefügt")" -eq 0 ]
    ends_like_quit
}

@test "the 101st filter of one kind is refused with the MAX_FILTERS warning, also across arguments" {
    printf '%s\n' "${LINE_A/\" 400 /\" 150 }" >>"$LOG"
    local codes
    codes=$(seq -s, 100 200)
    run timeout 20 "$BIN" "$LOG" "--status=$codes" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: MAX_FILTERS überschritten, ignoriere: 200"
    [ "$(count_lines_with "MAX_FILTERS")" -eq 1 ]
    # 200 was refused, so only the entry with status 150 passes.
    has_line "Gefiltert: 1 Einträge entsprechen den Kriterien"

    run timeout 20 "$BIN" "$LOG" "--ip=$(seq -s, -f 'a%g' 1 60)" "--ip=$(seq -s, -f 'a%g' 61 101)" </dev/null
    [ "$status" -eq 0 ]
    has_line "WARNING: MAX_FILTERS überschritten, ignoriere: a101"
    [ "$(count_lines_with "MAX_FILTERS")" -eq 1 ]
}

@test "the add-filter dialog refuses a filter beyond the limit of its kind" {
    run timeout 20 "$BIN" "$LOG" "--status=$(seq -s, 100 199)" -i < <(printf '1\n1\n1\nq\n')
    [ "$status" -eq 0 ]
    [ "$(count_lines_with "ERROR: Maximale Anzahl Status-Code Filter erreicht (100)!")" -eq 1 ]
    [ "$(count_lines_with "Status Code eingeben")" -eq 0 ]
    ends_like_quit
}
