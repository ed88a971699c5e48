#!/usr/bin/env bash
# The benchmarks behind "make bench", side by side with their peers in one
# run: the summary load against goaccess (also on one thread), the .gz load
# against zcat, a directory of rotated logs against zcat -f, peak memory per
# line, the filter count and the export against mawk, the HTML page of
# --report= against goaccess's own HTML report, --attackers and a scan of
# 60,000 different 8 kB paths against the summary, the console's panel and
# top list against the load alone, in-process figures of the count, the
# export and the top lists, and the growth of time and memory from the base
# corpus to steps of four and ten times its size. Every figure of quendril
# is the best wall time of several runs taken in turns, since other work on
# the machine only ever adds time; goaccess and mawk run once at the larger
# steps, where a run takes long. Nothing here passes or fails: each goal is
# printed beside its figure.
#
# Environment:
#   QUENDRIL_BIN          the program to time (default build/quendril)
#   QUENDRIL_BENCH_DIR    work directory (default: a new one under /tmp)
#   QUENDRIL_BENCH_LINES  lines of the base corpus (default 1000000)
#   QUENDRIL_BENCH_STEPS  factors of the larger steps (default "4 10"; "" for none)
#   QUENDRIL_BENCH_RUNS   runs per figure of quendril (default 3)
#   QUENDRIL_BENCH_KEEP   1 keeps the work directory and its corpus
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=${QUENDRIL_BIN:-$root/build/quendril}
tools=$root/build-bench
lines=${QUENDRIL_BENCH_LINES:-1000000}
steps=${QUENDRIL_BENCH_STEPS-4 10}
runs=${QUENDRIL_BENCH_RUNS:-3}
# A real web server's log of 10,000 lines from elastic/examples (Apache
# License 2.0), see tests/fixtures/README.md.
template=$root/tests/fixtures/apache_logs

die() {
    echo "bench: $*" >&2
    exit 1
}

# ---- tools -----------------------------------------------------------------
[ -x "$bin" ] || die "$bin is missing: run 'make build' first"
[ -r "$template" ] || die "the corpus template $template is missing"
command -v mawk >/dev/null || die "mawk is missing: install the Debian package mawk"
cores=$(nproc)
jobs=$((cores < 8 ? cores : 8))
generator=
command -v ninja >/dev/null && generator="-G Ninja"
# shellcheck disable=SC2086
cmake -S "$root/bench" -B "$tools" $generator -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    die "configuring $tools failed"
cmake --build "$tools" -j "$jobs" >/dev/null || die "building the benchmark programs failed"
have_goaccess=1
command -v goaccess >/dev/null || have_goaccess=0
have_inprocess=1
[ -x "$tools/quendril_bench" ] || have_inprocess=0

# ---- work directory ----------------------------------------------------------
if [ -n "${QUENDRIL_BENCH_DIR:-}" ]; then
    work=$QUENDRIL_BENCH_DIR
    mkdir -p "$work" || die "cannot create $work"
else
    work=$(mktemp -d /tmp/quendril-bench.XXXXXX) || die "cannot create a work directory under /tmp"
fi
cleanup() {
    if [ "${QUENDRIL_BENCH_KEEP:-0}" = 1 ]; then
        rm -f "$work"/export.csv "$work"/peer.csv "$work"/*.out "$work"/*.input "$work"/bench.json
        echo "bench: the work directory $work is kept"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

free_kb() { df -Pk "$work" | awk 'NR == 2 { print $4 }'; }
available_kb() { awk '/^MemAvailable:/ { print $2 }' /proc/meminfo; }
# The base corpus with its .gz, its rotated directory and two CSV files.
need_kb=$((lines * 1100 / 1000))
[ "$(free_kb)" -ge "$need_kb" ] ||
    die "$work has $(($(free_kb) / 1024)) MB free; the benchmark needs about $((need_kb / 1024)) MB"

# ---- figures -----------------------------------------------------------------
field() { echo "$1" | awk -v n="$2" '{ print $n }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
row() { printf '  %-50s %14s   %s\n' "$1" "$2" "${3:-}"; }
heading() {
    echo
    echo "== $* =="
}

# Best time and peak memory per key, over the runs of that key.
declare -A best_s peak_kb
# m KEY STDIN STDOUT -- COMMAND...: one run of the command; fails the bench
# when it does not end with status 0.
m() {
    local key=$1 in=$2 out=$3
    shift 4
    local result s kb status
    result=$("$tools/measure" -n 1 -i "$in" -o "$out" -- "$@") || die "measuring $key failed"
    read -r s kb status <<<"$result"
    [ "$status" = 0 ] || die "$key: '$*' ended with status $status"
    if [ -z "${best_s[$key]:-}" ] || awk -v a="$s" -v b="${best_s[$key]}" 'BEGIN { exit !(a < b) }'; then
        best_s[$key]=$s
    fi
    [ "$kb" -gt "${peak_kb[$key]:-0}" ] && peak_kb[$key]=$kb
}
t() { echo "${best_s[$1]}"; }
mb() { echo "$((${peak_kb[$1]} / 1024)) MB"; }

loaded_of() { grep -o 'Erfolgreich [0-9]* Einträge' "$1" | grep -o '[0-9]*'; }
expect_loaded() { # output-file count what
    local n
    n=$(loaded_of "$1")
    [ "${n:-}" = "$2" ] || die "$3 loaded ${n:-no} entries instead of $2"
}

twelve_filters=(--status=200,304,404 --url=/images/,.php,/blog/ --method=get,head '--useragent=!bot,!spider'
    '--timerange=*-*-*-22-00-00:*-*-*-06-00-00' '--annotated=!true')
printf 'q\n' >"$work/panel.input"
printf '2\n3\nq\n' >"$work/top.input"

# ---- corpora -------------------------------------------------------------------
# A file just written sits in the page cache in the small pieces it was
# written in, and is read back far more slowly than one the kernel read
# ahead: at all threads a freshly written 350 MB log loaded in 0.09 s, the
# same log read back from disk in 0.05 s. So every corpus that two runs
# compare is written out, dropped from the cache and read back once, that
# all of them are cached alike.
settle() { # file
    if ! sync "$1" || ! dd if="$1" iflag=nocache count=0 status=none || ! cat "$1" >/dev/null; then
        die "settling $1 in the page cache failed"
    fi
}

base=$work/corpus.log
echo "Generating a corpus of $lines lines in $work ..."
bash "$here/make_corpus.sh" "$template" "$base" "$lines" || die "generating the corpus failed"
settle "$base"
base_bytes=$(stat -c %s "$base")

# The rotated directory of a corpus of n quarters: access.log and
# access.log.1 plain, access.log.2.gz and access.log.3.gz, and so on for
# every further four quarters (hard links to the base corpus's quarters).
quarters=$work/quarters
mkdir -p "$quarters"
split -n l/4 -d -a 1 "$base" "$quarters/q"
gzip -6 "$quarters/q2" "$quarters/q3"
make_directory() { # dir copies
    mkdir -p "$1"
    local c k n
    for ((c = 0; c < $2; c++)); do
        for k in 0 1 2 3; do
            n=$((c * 4 + k))
            name=access.log.$n
            [ "$n" = 0 ] && name=access.log
            if [ "$k" -lt 2 ]; then
                ln "$quarters/q$k" "$1/$name"
            else
                ln "$quarters/q$k.gz" "$1/$name.gz"
            fi
        done
    done
}
# A step of the corpus c times over: the log and, unless only the log is
# asked for, its .gz (c members) and its rotated directory.
make_step() { # c [log]
    local c=$1 i
    local log=$work/corpus.x$c.log
    if [ "$c" != 1 ]; then
        for ((i = 0; i < c; i++)); do cat "$base"; done >"$log"
        [ "${2:-}" = log ] && return
        for ((i = 0; i < c; i++)); do cat "$base.gz"; done >"$log.gz"
    fi
    make_directory "$work/rotated.x$c" "$c"
}

echo
echo "quendril benchmarks, $cores cores ($(uname -m)); best of $runs runs per figure of quendril"
echo "(other work on the machine disturbs wall times; memory is the peak resident set of a run)"
[ "$have_goaccess" = 1 ] && echo "peer: $(goaccess --version | head -1)"

# Times one step: the whole-process figures of the corpus c times over.
run_step() { # c
    local c=$1 n=$((lines * $1)) k=x$1
    local log=$work/corpus.x$c.log
    [ "$c" = 1 ] && log=$base
    local dir=$work/rotated.x$c
    local files=("$dir"/*)
    local peer_runs=$runs
    [ "$c" = 1 ] || peer_runs=1
    local r
    for ((r = 0; r < runs; r++)); do
        m "$k.summary" /dev/null "$work/summary.out" -- "$bin" "$log"
        m "$k.one_thread" /dev/null "$work/one_thread.out" -- env QUENDRIL_THREADS=1 "$bin" "$log"
        m "$k.gz" /dev/null "$work/gz.out" -- "$bin" "$log.gz"
        m "$k.dir" /dev/null "$work/dir.out" -- "$bin" "$dir"
        m "$k.count" /dev/null "$work/count.out" -- "$bin" "$log" -f "${twelve_filters[@]}"
        m "$k.export" /dev/null "$work/export.out" -- "$bin" "$log" -e "$work/export"
        # The page's own line goes to standard error.
        m "$k.report" /dev/null "$work/report.out" -- "$bin" "$log" --report="$work/report.html" 2>/dev/null
        m "$k.attackers" /dev/null "$work/attackers.out" -- "$bin" "$log" --attackers
        m "$k.panel" "$work/panel.input" /dev/null -- "$bin" "$log" -i
        m "$k.top" "$work/top.input" "$work/top.out" -- "$bin" "$log" -i
        m "$k.zcat" /dev/null /dev/null -- zcat "$log.gz"
        m "$k.zcat_dir" /dev/null /dev/null -- zcat -f "${files[@]}"
    done
    expect_loaded "$work/summary.out" "$n" "the summary run"
    expect_loaded "$work/one_thread.out" "$n" "the one-thread run"
    expect_loaded "$work/gz.out" "$n" "the .gz run"
    expect_loaded "$work/dir.out" "$n" "the directory run"
    expect_loaded "$work/export.out" "$n" "the export run"
    grep -q 'TOP 20 IP-ADRESSEN' "$work/top.out" || die "the top list did not appear in the output of the 2,3,q run"
    grep -q 'Verdächtige Muster automatisch erkannt' "$work/report.out" || die "the --report run printed no summary"
    grep -q '^TOP 20 ANGREIFER' "$work/attackers.out" || die "the --attackers run printed no attackers"
    local report_bytes
    report_bytes=$(stat -c %s "$work/report.html") || die "the --report run wrote no page"
    rm -f "$work/report.html"
    local csv_bytes
    csv_bytes=$(stat -c %s "$work/export.csv")
    rm -f "$work/export.csv"
    passing=$(sed -n 's/^Gefiltert: \([0-9]*\) .*/\1/p' "$work/count.out")
    for ((r = 0; r < peer_runs; r++)); do
        m "$k.mawk_count" /dev/null "$work/mawk_count.out" -- mawk -f "$here/filter_count.awk" "$log"
        m "$k.mawk_csv" /dev/null "$work/peer.csv" -- mawk -v source="$log" -f "$here/to_csv.awk" "$log"
    done
    rm -f "$work/peer.csv"
    local ga= ga_html= ga_html_bytes=0
    if [ "$have_goaccess" = 1 ]; then
        for ((r = 0; r < peer_runs; r++)); do
            m "$k.goaccess_html" /dev/null /dev/null -- goaccess "$log" --log-format=COMBINED --no-progress \
                --output="$work/goaccess.html"
        done
        ga_html_bytes=$(stat -c %s "$work/goaccess.html" 2>/dev/null || echo 0)
        rm -f "$work/goaccess.html"
        ga_html=$(t "$k.goaccess_html")
        m "$k.goaccess" /dev/null /dev/null -- goaccess "$log" --log-format=COMBINED --no-progress -o "$work/goaccess.csv"
        local valid
        valid=$(grep '"valid_requests"' "$work/goaccess.csv" | awk -F'"' '{ print $(NF - 3) }')
        rm -f "$work/goaccess.csv"
        if [ "$valid" = "$n" ]; then
            ga=$(t "$k.goaccess")
        else
            echo "  (goaccess parsed ${valid:-no} of $n lines: not counted)"
        fi
    fi

    heading "$n lines: $((base_bytes * c / 1000000)) MB, $((base_bytes / lines)) bytes per line; .gz $(($(stat -c %s "$log.gz") / 1000000)) MB; $cores cores"
    row "" "time / memory" "goal"
    row "quendril LOG (summary)" "$(t "$k.summary") s"
    if [ -n "$ga" ]; then
        row "goaccess LOG (COMBINED, CSV report)" "$ga s"
        row "  summary / goaccess" "$(calc '%.4f' "$(t "$k.summary") / $ga")" "<= 0.02 (streamed: <= 0.015)"
    fi
    row "QUENDRIL_THREADS=1 quendril LOG" "$(t "$k.one_thread") s"
    [ -n "$ga" ] && row "  one thread / goaccess" "$(calc '%.4f' "$(t "$k.one_thread") / $ga")" "<= 0.08"
    local members="$c gzip members"
    [ "$c" = 1 ] && members="one gzip member"
    row "quendril LOG.gz ($members)" "$(t "$k.gz") s"
    row "zcat LOG.gz" "$(t "$k.zcat") s"
    row "  .gz load / zcat" "$(calc '%.3f' "$(t "$k.gz") / $(t "$k.zcat")")" "<= 0.4"
    row "quendril DIR (${#files[@]} rotated files, half .gz)" "$(t "$k.dir") s"
    row "zcat -f DIR/*" "$(t "$k.zcat_dir") s"
    row "  directory load / zcat -f" "$(calc '%.3f' "$(t "$k.dir") / $(t "$k.zcat_dir")")" "<= 0.3"
    row "peak RSS of the summary" "$(mb "$k.summary")"
    row "  per line (the log itself: $((base_bytes / lines)) bytes)" \
        "$(calc '%.0f' "${peak_kb[$k.summary]} * 1024 / $n") B" "<= 400 B"
    row "quendril LOG -f (12 filters, $passing passing)" "$(t "$k.count") s"
    row "mawk, the same filters ($(cat "$work/mawk_count.out") passing)" "$(t "$k.mawk_count") s"
    row "  (-f - summary) / mawk" \
        "$(calc '%.4f' "($(t "$k.count") - $(t "$k.summary")) / $(t "$k.mawk_count")")" "<= 0.1"
    [ -n "$ga" ] && row "  -f / goaccess" "$(calc '%.4f' "$(t "$k.count") / $ga")" "streamed: <= 0.015"
    row "quendril LOG -e (every entry, $((csv_bytes / 1000000)) MB)" "$(t "$k.export") s"
    row "mawk, the same 12-column CSV" "$(t "$k.mawk_csv") s"
    row "  (-e - summary) / mawk CSV" \
        "$(calc '%.4f' "($(t "$k.export") - $(t "$k.summary")) / $(t "$k.mawk_csv")")" "<= 0.1"
    row "  -e / mawk CSV" "$(calc '%.4f' "$(t "$k.export") / $(t "$k.mawk_csv")")" "streamed: <= 0.2"
    [ -n "$ga" ] && row "  -e / goaccess" "$(calc '%.4f' "$(t "$k.export") / $ga")" "streamed: <= 0.05"
    row "quendril LOG --report=FILE (HTML page, $((report_bytes / 1000)) KB)" "$(t "$k.report") s" "page <= 2 MB"
    row "  --report - summary" "$(calc '%+.3f' "$(t "$k.report") - $(t "$k.summary")") s" "<= 0.15 s at 1,000,000 lines"
    if [ -n "$ga_html" ]; then
        row "goaccess LOG --output=report.html ($((ga_html_bytes / 1000)) KB)" "$ga_html s"
        row "  --report / goaccess HTML" "$(calc '%.4f' "$(t "$k.report") / $ga_html")"
    fi
    row "quendril LOG --attackers (top 20 attackers)" "$(t "$k.attackers") s"
    row "  --attackers - summary" "$(calc '%+.3f' "$(t "$k.attackers") - $(t "$k.summary")") s" "<= 0.1 s at 1,000,000 lines"
    row "printf 'q\\n' | quendril LOG -i (status panel)" "$(t "$k.panel") s"
    row "  - summary" "$(calc '%+.3f' "$(t "$k.panel") - $(t "$k.summary")") s" "<= 0.06 s"
    row "printf '2\\n3\\nq\\n' | quendril LOG -i (top 20)" "$(t "$k.top") s"
    row "  - summary" "$(calc '%+.3f' "$(t "$k.top") - $(t "$k.summary")") s" "<= 0.06 s"
    row "-i over the summary: status panel / top 20" \
        "$(calc '%+.3f' "$(t "$k.panel") - $(t "$k.summary")") / $(calc '%+.3f' "$(t "$k.top") - $(t "$k.summary")") s" \
        "<= 0.06 s each"
}

# Compares a step with the base: time and peak memory of each mode.
growth() { # c time-goal memory-goal modes...
    local c=$1 tg=$2 mg=$3
    shift 3
    local mode
    for mode in "$@"; do
        row "$mode: time x$c / x1" "$(calc '%.2f' "$(t "x$c.$mode") / $(t "x1.$mode")")" "$tg"
        row "$mode: peak RSS x$c / x1 ($(mb "x$c.$mode") / $(mb "x1.$mode"))" \
            "$(calc '%.2f' "${peak_kb[x$c.$mode]} / ${peak_kb[x1.$mode]}")" "$mg"
    done
}

# ---- base corpus and the in-process figures ----------------------------------
make_step 1
run_step 1

heading "in process, $lines entries loaded once (Google Benchmark, best of 3 repetitions)"
if [ "$have_inprocess" = 1 ]; then
    # The figure of one benchmark in milliseconds, or one of its counters,
    # from its "min" aggregate.
    bench_value() { # name key
        awk -v name="$1" -v key="$2" '
            /"name":/ { current = $0 }
            $1 == "\"" key "\":" && index(current, "\"" name "/") && index(current, "_min\"") {
                gsub(/[",]/, "", $2); print $2 + 0; exit
            }' "$work/bench.json"
    }
    if QUENDRIL_CORPUS=$base QUENDRIL_BENCH_DIR=$work "$tools/quendril_bench" \
        --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null 2>"$work/inprocess.out"; then
        grep -i error "$work/inprocess.out"
        ms() { calc '%.1f' "$(bench_value "$1" real_time)"; }
        mawk_count_ms=$(calc '%.1f' "$(t x1.mawk_count) * 1000")
        mawk_csv_ms=$(calc '%.1f' "$(t x1.mawk_csv) * 1000")
        rows_all=$(bench_value export_all rows)
        rows_hundred=$(bench_value export_hundred_filters rows)
        row "count_filtered_entries, 12 filters ($(bench_value count_twelve_filters passing) passing)" \
            "$(ms count_twelve_filters) ms"
        row "  / mawk count ($mawk_count_ms ms)" "$(calc '%.4f' "$(ms count_twelve_filters) / $mawk_count_ms")" "<= 0.1"
        row "count_filtered_entries, no filter" "$(ms count_no_filter) ms"
        row "export_filtered_entries, every entry ($rows_all rows)" "$(ms export_all) ms"
        row "  / mawk CSV ($mawk_csv_ms ms)" "$(calc '%.4f' "$(ms export_all) / $mawk_csv_ms")" "<= 0.1"
        row "count_filtered_entries, 100 filters" "$(ms count_hundred_filters) ms"
        row "export_filtered_entries, 100 filters ($rows_hundred rows)" "$(ms export_hundred_filters) ms"
        # Writing a row costs what the export of every entry costs over the
        # count without filters, per row.
        write_ms=$(calc '%.1f' "($(ms export_all) - $(ms count_no_filter)) * $rows_hundred / $rows_all")
        row "  / (1.5 x count + writing $rows_hundred rows, $write_ms ms)" \
            "$(calc '%.3f' "$(ms export_hundred_filters) / (1.5 * $(ms count_hundred_filters) + $write_ms)")" "<= 1"
        row "show_top_x_ips" "$(ms top_ips) ms" "panel and top list: <= 60 ms"
        row "show_top_user_agents" "$(ms top_user_agents) ms"
        row "the load's work on one thread: parsing every line" "$(ms parse_lines) ms"
        row "  matching the annotation rules of every line" "$(ms match_rules) ms"
    else
        cat "$work/inprocess.out"
        echo "  quendril_bench failed: no in-process figures"
    fi
else
    echo "  Google Benchmark is missing: install the Debian package libbenchmark-dev for these figures"
fi

# ---- the operator's own formats ----------------------------------------------
# The base corpus rewritten into other nginx log formats, each loaded with its
# --log-format in turns with the built-in format, at all threads and at one.
rewrite=$root/tests/tools/rewrite_log.py
heading "$lines lines in other layouts with --log-format, beside the built-in format"
row "" "time" "goal"
for layout in main main_request_time upstreaminfo json; do
    flog=$work/format.$layout.log
    python3 "$rewrite" rewrite "$layout" <"$base" >"$flog" || die "rewriting the corpus as $layout failed"
    settle "$flog"
    format=$(python3 "$rewrite" format "$layout")
    for ((r = 0; r < runs; r++)); do
        m "fmt.$layout.builtin" /dev/null /dev/null -- "$bin" "$base"
        m "fmt.$layout" /dev/null "$work/format.out" -- "$bin" "$flog" "--log-format=$format"
        m "fmt1.$layout.builtin" /dev/null /dev/null -- env QUENDRIL_THREADS=1 "$bin" "$base"
        m "fmt1.$layout" /dev/null /dev/null -- env QUENDRIL_THREADS=1 "$bin" "$flog" "--log-format=$format"
    done
    expect_loaded "$work/format.out" "$lines" "the $layout run"
    row "quendril LOG --log-format=($layout, $(($(stat -c %s "$flog") / lines)) B/line)" "$(t "fmt.$layout") s"
    row "  / built-in format ($(t "fmt.$layout.builtin") s)" \
        "$(calc '%.3f' "$(t "fmt.$layout") / $(t "fmt.$layout.builtin")")" "<= 1.25"
    row "  one thread ($(t "fmt1.$layout") s) / built-in ($(t "fmt1.$layout.builtin") s)" \
        "$(calc '%.3f' "$(t "fmt1.$layout") / $(t "fmt1.$layout.builtin")")" "<= 1.25"
    rm -f "$flog"
done

# ---- JSON by its keys, and formats found on their own -------------------------
# The corpus as JSON read by the common key names (--log-format=json), and
# with --log-format=auto both as JSON and as it is, in turns with the
# built-in format, at all threads and at one.
heading "$lines lines as JSON by their keys and with --log-format=auto, beside the built-in format"
row "" "time" "goal"
jlog=$work/format.json.log
python3 "$rewrite" rewrite json <"$base" >"$jlog" || die "rewriting the corpus as JSON failed"
settle "$jlog"
# auto names each file's format on standard error: every run of these rows
# goes through the same shell that sends it away, so that all pay alike.
for ((r = 0; r < runs; r++)); do
    for threads in all 1; do
        env=(sh -c 'exec "$@" 2>/dev/null' sh env)
        [ "$threads" = 1 ] && env+=(QUENDRIL_THREADS=1)
        m "keys$threads.builtin" /dev/null /dev/null -- "${env[@]}" "$bin" "$base"
        m "keys$threads.json" /dev/null "$work/json.out" -- "${env[@]}" "$bin" "$jlog" --log-format=json
        m "keys$threads.auto_json" /dev/null "$work/auto_json.out" -- "${env[@]}" "$bin" "$jlog" --log-format=auto
        m "keys$threads.auto_main" /dev/null "$work/auto_main.out" -- "${env[@]}" "$bin" "$base" --log-format=auto
    done
done
expect_loaded "$work/json.out" "$lines" "the --log-format=json run"
expect_loaded "$work/auto_json.out" "$lines" "the --log-format=auto run on JSON"
expect_loaded "$work/auto_main.out" "$lines" "the --log-format=auto run on the corpus"
for threads in all 1; do
    b=$(t "keys$threads.builtin")
    label="all threads"
    [ "$threads" = 1 ] && label="one thread"
    row "$label: built-in format" "$b s"
    row "  --log-format=json ($(t "keys$threads.json") s) / built-in" \
        "$(calc '%.3f' "$(t "keys$threads.json") / $b")" "<= 1.5"
    row "  --log-format=auto, JSON ($(t "keys$threads.auto_json") s) / built-in" \
        "$(calc '%.3f' "$(t "keys$threads.auto_json") / $b")" "<= 1.5"
    row "  --log-format=auto, main ($(t "keys$threads.auto_main") s) / built-in" \
        "$(calc '%.3f' "$(t "keys$threads.auto_main") / $b")" "<= 1.25"
done
rm -f "$jlog"

# ---- the page of a scan with a new long path in every request ------------------
# 60,000 lines whose URL paths are all different and 8 kB long, each fired by
# a dozen rules: what the page keeps per rule is bounded, so the page costs
# a bounded amount of memory over the summary whatever the paths are.
long_lines=60000
long_log=$work/long_paths.log
bash "$here/make_long_paths.sh" "$long_log" "$long_lines" || die "generating the long paths failed"
settle "$long_log"
for ((r = 0; r < runs; r++)); do
    m long.summary /dev/null "$work/summary.out" -- "$bin" "$long_log"
    m long.report /dev/null /dev/null -- "$bin" "$long_log" --report="$work/report.html" 2>/dev/null
done
expect_loaded "$work/summary.out" "$long_lines" "the long-path summary"
[ -s "$work/report.html" ] || die "the long-path --report run wrote no page"
long_report_bytes=$(stat -c %s "$work/report.html")
rm -f "$work/report.html" "$long_log"
heading "$long_lines lines of different 8 kB flagged paths ($((long_lines * 8 / 1000)) MB)"
row "" "time / memory" "goal"
row "quendril LOG (summary)" "$(t long.summary) s / $(mb long.summary)"
row "quendril LOG --report=FILE ($((long_report_bytes / 1000)) KB)" "$(t long.report) s / $(mb long.report)"
row "  --report / summary, time" "$(calc '%.2f' "$(t long.report) / $(t long.summary)")" "<= 2"
row "  --report - summary, peak RSS" "$(((${peak_kb[long.report]} - ${peak_kb[long.summary]}) / 1024)) MB" "<= 64 MB"

# ---- the Core Rule Set ---------------------------------------------------------
# --crs beside the straight evaluation it replaces: one thread that hands
# every line to libmodsecurity, without the memo of request texts already
# seen. That takes minutes at this size, so it is timed on the corpus's first
# 20,000 lines and scaled by lines / 20,000 (evaluation time is the same for
# every line of a sample drawn like the whole); the program's own load of the
# sample is subtracted first. The quality table of the README comes after.
if [ -d /usr/share/modsecurity-crs/rules ]; then
    heading "$lines lines with --crs (Core Rule Set 3.3.4, paranoia level 1)"
    row "" "time" "goal"
    sample=$work/crs_sample.log
    sample_lines=20000
    head -n "$sample_lines" "$base" >"$sample"
    settle "$sample"
    m crs.straight /dev/null /dev/null -- env QUENDRIL_THREADS=1 QUENDRIL_CRS_MEMO=0 "$bin" "$sample" --crs
    m crs.sample_load /dev/null /dev/null -- env QUENDRIL_THREADS=1 "$bin" "$sample"
    for ((r = 0; r < runs; r++)); do
        m crs.all /dev/null "$work/crs.out" -- "$bin" "$base" --crs
    done
    expect_loaded "$work/crs.out" "$lines" "the --crs run"
    straight=$(calc '%.3f' "($(t crs.straight) - $(t crs.sample_load)) * $lines / $sample_lines")
    row "one thread, no memo, $sample_lines lines" "$(t crs.straight) s"
    row "  scaled to $lines lines" "$straight s"
    row "quendril LOG --crs ($(grep -o 'CRS (Stufe 1): [0-9]*' "$work/crs.out" | grep -o '[0-9]*$') flagged)" \
        "$(t crs.all) s"
    row "  --crs / straight evaluation" "$(calc '%.5f' "$(t crs.all) / $straight")" "<= 0.01"
    rm -f "$sample"
    heading "detection on labelled payloads (tests/fixtures/http_params) and the real sample log"
    bash "$here/crs_quality.sh" "$bin" "$work/quality" || die "the quality table failed"
fi

# ---- larger steps ------------------------------------------------------------
for c in $steps; do
    # The step's log, its .gz and two CSV files, with a tenth to spare.
    need_kb=$((base_bytes / 1024 * c * 27 / 10))
    if [ "$(free_kb)" -lt "$need_kb" ]; then
        heading "$((lines * c)) lines: skipped"
        echo "  $work has $(($(free_kb) / 1024)) MB free, the step needs about $((need_kb / 1024)) MB"
        continue
    fi
    # Today's store keeps every entry: room for c times the base's peak.
    need_mem_kb=$((${peak_kb[x1.export]} * c * 12 / 10))
    if [ "$(available_kb)" -lt "$need_mem_kb" ]; then
        heading "$((lines * c)) lines: skipped"
        echo "  $(($(available_kb) / 1024)) MB of memory available, the step may need $((need_mem_kb / 1024)) MB"
        continue
    fi
    echo
    echo "Generating the step of $((lines * c)) lines ..."
    if [ "$c" -le 4 ]; then
        make_step "$c"
        run_step "$c"
        heading "growth from $lines to $((lines * c)) lines"
        growth "$c" "<= 4.4" "<= 4.4" summary count export
    else
        # The largest step times only what streams: the summary, -f and -e.
        make_step "$c" log
        log=$work/corpus.x$c.log
        for ((r = 0; r < runs; r++)); do
            m "x$c.summary" /dev/null "$work/summary.out" -- "$bin" "$log"
            m "x$c.count" /dev/null /dev/null -- "$bin" "$log" -f "${twelve_filters[@]}"
            m "x$c.export" /dev/null /dev/null -- "$bin" "$log" -e "$work/export"
            rm -f "$work/export.csv"
            m "x$c.report" /dev/null /dev/null -- "$bin" "$log" --report="$work/report.html" 2>/dev/null
        done
        big_report_bytes=$(stat -c %s "$work/report.html" 2>/dev/null || echo 0)
        rm -f "$work/report.html"
        expect_loaded "$work/summary.out" "$((lines * c))" "the summary run"
        heading "$((lines * c)) lines ($((base_bytes * c / 1000000)) MB): summary, -f and -e against $lines"
        row "" "time / memory" "goal"
        for mode in summary count export report; do
            case $mode in
            summary) row "quendril LOG (summary)" "$(t "x$c.$mode") s" ;;
            count) row "quendril LOG -f (12 filters)" "$(t "x$c.$mode") s" ;;
            export) row "quendril LOG -e (every entry)" "$(t "x$c.$mode") s" ;;
            report) row "quendril LOG --report=FILE ($((big_report_bytes / 1000)) KB)" "$(t "x$c.$mode") s" "page <= 2 MB" ;;
            esac
            row "  peak RSS" "$(mb "x$c.$mode")"
        done
        growth "$c" "<= 10.5" "<= 1.10 (streamed)" summary count export report
    fi
    # The step's files are not needed any more; the next step needs the room.
    rm -rf "$work/corpus.x$c.log" "$work/corpus.x$c.log.gz" "$work/rotated.x$c"
done
