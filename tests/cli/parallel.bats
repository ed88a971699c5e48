#!/usr/bin/env bats
# The parallel load seen through the program: one thread prints what eight
# print, a malformed line ends the run the same way wherever it stands, the
# thread setting, long directory paths, a line larger than the memory that
# is left, files that are no regular files, and what is read after the end.

bats_require_minimum_version 1.5.0

load helpers

BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'
FORMAT_ERROR='ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.'
TIME_ERROR='Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:
[DD/MMM/YYYY:HH:MM:SS +0000]'
LINE='203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET /index.html HTTP/1.1" 200 5120 "-" "Mozilla/5.0"'
BAD='this is not a log line'

setup() {
    cd "$BATS_TEST_TMPDIR"
}

# Lines first .. first+count-1 of a log: each its own address, path, agent and
# second, every ninth a probe that the annotator labels.
log_lines() {
    awk -v first="$1" -v count="$2" 'BEGIN {
        for (i = first; i < first + count; i++) {
            path = i % 9 == 0 ? "/.git/config" : "/page/" i
            printf "10.%d.%d.%d - - [17/May/2025:%02d:%02d:%02d +0200] \"GET %s HTTP/1.1\" %d %d \"-\" \"agent/%d\"\n",
                i % 200, i % 7, i % 13, i / 3600 % 24, i / 60 % 60, i % 60, path, i % 9 == 0 ? 403 : 200, i, i % 5
        }
    }'
}

# The -v lines of the store's growth while it takes entries $1+1 to $2.
growth() {
    local from=$1 to=$2 cap=1000 next
    while [ "$cap" -lt "$to" ]; do
        next=$((cap * 11 / 10))
        if [ "$cap" -ge "$from" ]; then
            printf 'DEBUG: Dynamische Speichererweiterung von %d auf %d Einträge um Faktor 1.100000\n' "$cap" "$next"
            printf 'DEBUG: Speicher erfolgreich erweitert auf %d Bytes\n' $((next * 9024))
        fi
        cap=$next
    done
}

# The capacity of the store once it holds $1 entries.
capacity() {
    local cap=1000
    while [ "$cap" -lt "$1" ]; do cap=$((cap * 11 / 10)); done
    echo "$cap"
}

# The loader's -v lines for the names of directory $1 in listing order, each
# log name followed by its number of lines (names without blanks). With a
# malformed line at entry $2 (0: none) the lines end with its message.
directory_load() {
    local dir=$1 bad_at=$2 name total=0 count
    shift 2
    declare -A lines
    while [ $# -gt 0 ]; do lines[$1]=$2; shift 2; done
    printf 'DEBUG: Verzeichnis erkannt: %s\nDEBUG: Suche nach .log Dateien...\n' "$dir"
    for name in $(ls -f "$dir"); do
        case $name in
        . | ..) printf 'WARNING: Überspringe Datei %s, unerwartete Dateisignatur\n' "$name" ;;
        *error*) printf 'WARNING: Überspringe Datei %s, vermutlich Errorlog\nINFO: Error-Logs werden in dieser Version nicht unterstützt.\n' "$name" ;;
        *)
            [ -n "${lines[$name]:-}" ] || continue
            count=${lines[$name]}
            if [[ $name == *.gz ]]; then printf 'INFO: Dekomprimiere Datei: %s\n' "$dir/$name"; else printf 'INFO: Lade Datei: %s\n' "$dir/$name"; fi
            if [ "$bad_at" -gt "$total" ] && [ "$bad_at" -le $((total + count)) ]; then
                # Room is made for the malformed line too.
                growth "$total" "$bad_at"
                printf '%s\n%s\nLogeintrag: %s\n\nDEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben.\n' \
                    "$FORMAT_ERROR" "$TIME_ERROR" "$BAD"
                printf '\nDEBUG: %d Bytes Speicher werden freigegeben\n' $(($(capacity "$bad_at") * 9024))
                return
            fi
            growth "$total" $((total + count))
            if [[ $name == *.gz ]]; then printf ' -> %d' "$count"; else printf '  -> %d' "$count"; fi
            printf ' Einträge aus dieser Datei geladen.\n'
            total=$((total + count))
            ;;
        esac
    done
}

# Runs the program with the given thread count, standard output into a file.
run_with_threads() {
    local threads=$1 out=$2
    shift 2
    QUENDRIL_THREADS=$threads "$BIN" "$@" >"$out" </dev/null
}

@test "one thread and eight print the same for a directory of plain, rotated and gzip logs" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir" one eight
    log_lines 0 600 >"$dir/access.log"
    log_lines 600 500 >"$dir/access.log.1"
    { log_lines 1100 250 | gzip -c; log_lines 1350 150 | gzip -c; } >"$dir/access.log.2.gz"
    printf 'not a log\n' >"$dir/error.log"
    printf 'not a log\n' >"$dir/notes.txt"

    run_with_threads 1 one.out "$dir" -v
    run_with_threads 8 eight.out "$dir" -v
    cmp one.out eight.out
    # The load grows the store five times; its lines stand where they fall.
    [ "$(sed -n '3,/^INFO: Insgesamt/p' one.out | sed '$d')" = "$(directory_load "$dir" 0 access.log 600 access.log.1 500 access.log.2.gz 400)" ]
    grep -qx 'INFO: Erfolgreich 1500 Einträge insgesamt geladen.' one.out
    [ "$(tail -n 1 one.out)" = "DEBUG: $((1610 * 9024)) Bytes Speicher werden freigegeben" ]

    run_with_threads 1 one.out "$dir"
    run_with_threads 8 eight.out "$dir"
    cmp one.out eight.out
    run_with_threads 1 one.out "$dir" -f --status=200 --url=page/1 '--useragent=agent/3'
    run_with_threads 8 eight.out "$dir" -f --status=200 --url=page/1 '--useragent=agent/3'
    cmp one.out eight.out
    grep -q '^Gefiltert: [1-9][0-9]* Einträge entsprechen den Kriterien$' one.out

    (cd one && run_with_threads 1 ../one.out "$dir" -e timeline)
    (cd eight && run_with_threads 8 ../eight.out "$dir" -e timeline)
    cmp one.out eight.out
    [ "$(wc -l <one/timeline.csv)" -eq 1501 ]
    # The parsing time stamp (the one column with a blank between date and
    # time) is the clock of each run.
    stamp='s/"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"/"TS"/'
    [ "$(sed -E "$stamp" one/timeline.csv)" = "$(sed -E "$stamp" eight/timeline.csv)" ]
}

@test "a malformed line in any file of a directory ends the run alike with one thread and eight" {
    dir="$BATS_TEST_TMPDIR/nginx"
    for target in access.log access.log.1 other.log.gz; do
        rm -rf "$dir" && mkdir "$dir"
        for name in access.log access.log.1 other.log.gz; do
            if [ "$name" = "$target" ]; then
                { log_lines 0 349; printf '%s\n' "$BAD"; log_lines 350 350; } >"$dir/$name"
            else
                log_lines 0 700 >"$dir/$name"
            fi
            if [[ $name == *.gz ]]; then gzip -c "$dir/$name" >"$dir/$name.tmp" && mv "$dir/$name.tmp" "$dir/$name"; fi
        done
        # Where the malformed line stands in reading order.
        before=0
        for name in $(ls -f "$dir"); do
            [ "$name" = "$target" ] && break
            [[ $name == access.log || $name == access.log.1 || $name == other.log.gz ]] && before=$((before + 700))
        done

        for threads in 1 8; do
            status=0
            run_with_threads "$threads" "$threads.out" "$dir" -v || status=$?
            [ "$status" -eq 1 ]
        done
        cmp 1.out 8.out
        [ "$(tail -n +3 1.out)" = "$(directory_load "$dir" $((before + 350)) access.log 700 access.log.1 700 other.log.gz 700)" ]
    done
}

@test "a gzip file with a malformed line and garbage after its member warns about the unpacking before the line" {
    gz="$BATS_TEST_TMPDIR/access.log.gz"
    { printf '%s\n%s\n%s\n' "$LINE" "$BAD" "$LINE" | gzip -c; printf 'garbage'; } >"$gz"
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run --separate-stderr "$BIN" "$gz"
        [ "$status" -eq 1 ]
        [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$gz', Zeile 2." ]
        [ "$output" = "$BANNER
INFO: Dekomprimiere Datei: $gz
WARNING: Datei $gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.
$FORMAT_ERROR
$TIME_ERROR
Logeintrag: $BAD

$FREE_1000" ]
    done
}

@test "a QUENDRIL_THREADS that is no whole number from 1 to 1024 gets one line on standard error and the default" {
    log_lines 0 30 >access.log
    env -u QUENDRIL_THREADS "$BIN" access.log >expected.out
    cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
    for value in 0 1025 x '' 8x -3; do
        run --separate-stderr env QUENDRIL_THREADS="$value" "$BIN" access.log
        [ "$status" -eq 0 ]
        [ "$stderr" = "WARNING: QUENDRIL_THREADS muss eine ganze Zahl von 1 bis 1024 sein, verwende $cores Threads." ]
        [ "$output" = "$(cat expected.out)" ]
    done
    for value in 1 1024; do
        run --separate-stderr env QUENDRIL_THREADS="$value" "$BIN" access.log
        [ "$status" -eq 0 ]
        [ "$stderr" = "" ]
        [ "$output" = "$(cat expected.out)" ]
    done
}

@test "a directory path of 500 characters loads each of its logs once by its own name" {
    dir="$BATS_TEST_TMPDIR"
    for i in 1 2 3 4; do dir="$dir/$(printf 'd%.0s' $(seq 120))"; done
    mkdir -p "$dir"
    log_lines 0 1 >"$dir/access.log"
    log_lines 0 2 >"$dir/access.log.1"
    log_lines 0 3 >"$dir/access.log.10"
    log_lines 0 4 | gzip -c >"$dir/x.log.gz"
    [ "${#dir}" -gt 500 ]
    run "$BIN" "$dir" -v
    [ "$status" -eq 0 ]
    [ "$(sed -n '3,/^INFO: Insgesamt/p' <<<"$output" | sed '$d')" = "$(directory_load "$dir" 0 access.log 1 access.log.1 2 access.log.10 3 x.log.gz 4)" ]
    grep -qx 'INFO: Insgesamt 4 .log Dateien verarbeitet.' <<<"$output"
    grep -qx 'INFO: Erfolgreich 10 Einträge insgesamt geladen.' <<<"$output"
}

@test "a path too long for the system is reported whole and the run goes on" {
    # A directory of 3880 characters holds a name of 250: joined they pass
    # the system's limit of 4095.
    dir="$BATS_TEST_TMPDIR"
    while [ $((${#dir} + 201)) -le 3680 ]; do dir="$dir/$(printf 'd%.0s' $(seq 200))"; done
    dir="$dir/$(printf 'e%.0s' $(seq $((3880 - ${#dir} - 1))))"
    mkdir -p "$dir"
    name="access$(printf 'a%.0s' $(seq 240)).log"
    [ $((${#dir} + 1 + ${#name})) -gt 4095 ]
    # Only a relative name reaches the file: the whole path is too long.
    (cd "$dir" && log_lines 0 1 >"$name" && log_lines 0 2 >access.log)
    run "$BIN" "$dir"
    [ "$status" -eq 0 ]
    grep -qxF "ERROR: Kann Datei '$dir/$name' nicht öffnen!" <<<"$output"
    grep -qxF "INFO: Lade Datei: $dir/access.log" <<<"$output"
    grep -qx '  -> 2 Einträge aus dieser Datei geladen.' <<<"$output"
    grep -qx 'INFO: Insgesamt 2 .log Dateien verarbeitet.' <<<"$output"
    grep -qx 'INFO: Erfolgreich 2 Einträge insgesamt geladen.' <<<"$output"
}

@test "a line larger than the memory that is left is reported and the next file is read" {
    ! ldd "$BIN" 2>/dev/null | grep -q -E 'lib[at]san' || skip "the sanitizer runtimes need more address space than the limit"
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    {
        printf '%s\n%s\n' "$LINE" "$LINE"
        head -c 400000000 /dev/zero | tr '\0' a
        printf '\n%s\n' "$LINE"
    } >"$dir/big.log"
    printf '%s\n' "$LINE" >"$dir/small.log"
    run bash -c 'ulimit -v 400000 && exec "$0" "$1"' "$BIN" "$dir"
    rm "$dir/big.log"
    [ "$status" -eq 0 ]
    warning="WARNING: Datei $dir/big.log konnte nicht vollständig gelesen werden, nur der lesbare Teil wird geladen."
    grep -A2 -xF "INFO: Lade Datei: $dir/big.log" <<<"$output" | tail -n 2 >big.part
    [ "$(cat big.part)" = "$warning
  -> 2 Einträge aus dieser Datei geladen." ]
    grep -A1 -xF "INFO: Lade Datei: $dir/small.log" <<<"$output" | tail -n 1 | grep -qx '  -> 1 Einträge aus dieser Datei geladen.'
    grep -qx 'INFO: Erfolgreich 3 Einträge insgesamt geladen.' <<<"$output"
}

# Names a new file of directory $1 with the first of the candidate names $3...
# that the listing puts after the file $2 (the system lists in an order of its
# own); prints nothing when none does.
name_listed_after() {
    local dir=$1 before=$2 name
    shift 2
    for name in "$@"; do
        : >"$dir/$name"
        if ls -f "$dir" | sed -n "/^$before\$/,\$p" | grep -qxF "$name"; then
            rm "$dir/$name"
            echo "$name"
            return
        fi
        rm "$dir/$name"
    done
}

@test "a FIFO named like a gzip log after a malformed line is never opened and the error ends the run" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    { log_lines 0 40; printf '%s\n' "$BAD"; } >"$dir/a.log"
    fifo=$(name_listed_after "$dir" a.log c.log.gz d.log.gz e.log.gz f.log.gz g.log.gz h.log.gz)
    [ -n "$fifo" ] || skip "the listing puts every candidate name before a.log"
    mkfifo "$dir/$fifo"
    for threads in 1 8; do
        status=0
        QUENDRIL_THREADS=$threads timeout 60 "$BIN" "$dir" >"$threads.out" </dev/null || status=$?
        [ "$status" -eq 1 ]
    done
    cmp 1.out 8.out
    grep -qxF "Logeintrag: $BAD" 8.out
    ! grep -q "$fifo" 8.out
}

@test "a FIFO in a log directory is read in its turn, after the files before it" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    for i in 1 2 3 4 5 6; do log_lines $((i * 100)) $((i * 7)) >"$dir/access.log.$i"; done
    log_lines 0 9 | gzip -c >"$dir/other.log.gz"
    mkfifo "$dir/live.log"
    for threads in 1 8; do
        log_lines 5000 11 >"$dir/live.log" &
        QUENDRIL_THREADS=$threads timeout 60 "$BIN" "$dir" -v >"$threads.out" </dev/null
        wait
    done
    cmp 1.out 8.out
    [ "$(sed -n '3,/^INFO: Insgesamt/p' 1.out | sed '$d')" = "$(directory_load "$dir" 0 access.log.1 7 access.log.2 14 access.log.3 21 \
        access.log.4 28 access.log.5 35 access.log.6 42 other.log.gz 9 live.log 11)" ]
}

@test "a FIFO is opened once, in its turn, so that a writer waiting at its open is never cut off" {
    command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace processes here"
    # Any earlier open of the FIFO, however brief, lets a writer waiting at
    # its own open through, and the close after it kills that writer on its
    # next write; whether the write comes before the run's real open is up to
    # the timing, so the test counts the opens.
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    log_lines 0 20000 >"$dir/access.log.1"
    log_lines 0 9 | gzip -c >"$dir/other.log.gz"
    fifo=$(name_listed_after "$dir" access.log.1 live.log stream.log tail.log pipe.log zz.log fifo.log now.log)
    [ -n "$fifo" ] || skip "the listing puts every candidate name before access.log.1"
    mkfifo "$dir/$fifo"
    for threads in 1 8; do
        { log_lines 20000 5000 >"$dir/$fifo"; echo $? >"writer.$threads"; } &
        # LeakSanitizer cannot work under a tracer; the leak checks run
        # everywhere else.
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QUENDRIL_THREADS=$threads timeout 60 \
            strace -f -e trace=open,openat -o "trace.$threads" "$BIN" "$dir" >"$threads.out" </dev/null
        wait
        [ "$(cat "writer.$threads")" = 0 ]
        [ "$(grep -c "/$fifo\"" "trace.$threads")" = 1 ]
    done
    cmp 1.out 8.out
    grep -qxF "INFO: Erfolgreich 25009 Einträge insgesamt geladen." 1.out
}

@test "after a malformed line the gzip file opened ahead is not decoded further" {
    command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace processes here"
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    { log_lines 0 40; printf '%s\n' "$BAD"; } >"$dir/first.log"
    gz=$(name_listed_after "$dir" first.log second.log.gz third.log.gz fourth.log.gz fifth.log.gz sixth.log.gz)
    [ -n "$gz" ] || skip "the listing puts every candidate name before first.log"
    # 4096 members of a MiB of line breaks each: 4 GiB that a decoder would
    # take seconds to go through, in 4 MiB of gzip.
    head -c 1048576 /dev/zero | tr '\0' '\n' | gzip -c >member.gz
    for i in $(seq 12); do cat member.gz member.gz >twice.gz && mv twice.gz member.gz; done
    mv member.gz "$dir/$gz"
    size=$(stat -c %s "$dir/$gz")

    QUENDRIL_THREADS=1 "$BIN" "$dir" >1.out </dev/null || true
    status=0
    QUENDRIL_THREADS=8 strace -f -ff -y -e trace=read -o trace "$BIN" "$dir" >8.out </dev/null || status=$?
    [ "$status" -eq 1 ]
    cmp 1.out 8.out
    # Each thread's reads, with the file each one read from.
    read_bytes=$(cat trace.* | grep -F "/$(basename "$dir")/$gz>" | sed -nE 's/.*= ([0-9]+)$/\1/p' | awk '{ n += $1 } END { print n + 0 }')
    [ "$read_bytes" -lt $((size / 4)) ]
}

@test "a directory of many small plain and gzip logs loads alike with one thread and eight" {
    dir="$BATS_TEST_TMPDIR/nginx"
    mkdir "$dir"
    for i in $(seq 0 299); do
        if [ $((i % 3)) -eq 0 ]; then
            log_lines "$i" $((i % 4)) | gzip -c >"$dir/site$i.log.gz"
        else
            log_lines "$i" $((i % 5)) >"$dir/site$i.log"
        fi
    done
    : >"$dir/empty.log"
    run_with_threads 1 1.out "$dir" -v
    run_with_threads 8 8.out "$dir" -v
    cmp 1.out 8.out
    grep -qx 'INFO: Insgesamt 301 .log Dateien verarbeitet.' 1.out
    [ "$(grep -c '^INFO: Dekomprimiere Datei: ' 1.out)" -eq 100 ]
}

# A directory of a plain log and three gzip logs, as the runs below load it.
make_mixed_directory() {
    mkdir "$1"
    log_lines 0 300 >"$1/access.log"
    for i in 1 2 3; do log_lines $((i * 1000)) 200 | gzip -c >"$1/access.log.$i.gz"; done
}

@test "threads that an address-space limit leaves no room for are not started, and the run prints what one thread prints" {
    ! ldd "$BIN" | grep -Eq 'lib(asan|tsan)' || skip "a sanitizer build cannot run under a memory limit"
    dir="$BATS_TEST_TMPDIR/nginx"
    make_mixed_directory "$dir"
    bash -c 'ulimit -v 40000 && QUENDRIL_THREADS=1 exec "$0" "$1" -v' "$BIN" "$dir" >1.out </dev/null
    grep -qx 'INFO: Erfolgreich 900 Einträge insgesamt geladen.' 1.out
    for threads in 2 8 32; do
        status=0
        bash -c 'ulimit -v 40000 && QUENDRIL_THREADS=$2 exec "$0" "$1" -v' "$BIN" "$dir" "$threads" >"$threads.out" </dev/null || status=$?
        [ "$status" -eq 0 ]
        cmp 1.out "$threads.out"
    done
}

@test "threads beyond a process limit are not started, and the run prints what one thread prints" {
    dir="$BATS_TEST_TMPDIR/nginx"
    make_mixed_directory "$dir"
    QUENDRIL_THREADS=1 "$BIN" "$dir" -v >1.out </dev/null
    # The limit binds no process of root's: there the program runs as nobody,
    # who must reach the binary and the logs.
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null || skip "no setpriv to run the program as another user"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        d="$BATS_TEST_TMPDIR"
        while [ "$d" != / ] && [ "$d" != /tmp ]; do chmod o+x "$d"; d=$(dirname "$d"); done
        chmod -R o+rX "$dir"
        "${as_user[@]}" test -x "$BIN" || skip "user nobody cannot run $BIN"
    fi
    # LeakSanitizer looks for leaks from a thread of its own, which the
    # limit refuses as well.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    for limit in 1 3 6; do
        status=0
        QUENDRIL_THREADS=8 "${as_user[@]}" bash -c 'ulimit -u $2 && exec "$0" "$1" -v' "$BIN" "$dir" "$limit" >"$limit.out" </dev/null || status=$?
        [ "$status" -eq 0 ]
        cmp 1.out "$limit.out"
    done
}
