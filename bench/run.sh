#!/usr/bin/env bash
# The benchmarks behind "make bench": the load against its page-fault floor,
# goaccess and zcat; the filter count and the export against mawk; the top
# lists; and whole interactive runs against the load alone. Every whole-process
# figure is the best wall time of several runs, since other work on the
# machine only ever adds time. Nothing here is a pass/fail test: the goals are
# printed next to the figures.
#
# Environment:
#   QUENDRIL_BIN          the program to time (default build/quendril)
#   QUENDRIL_BENCH_DIR    work directory for the corpus (default /tmp/quendril-bench)
#   QUENDRIL_BENCH_LINES  corpus size in lines (default 1000000)
#   QUENDRIL_BENCH_RUNS   runs per whole-process figure (default 3)
#   QUENDRIL_BENCH_KEEP   1 keeps the corpus for the next run
#   QUENDRIL_BENCH_ONLY   "load" times the load alone
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=${QUENDRIL_BIN:-$root/build/quendril}
tools=$root/build-bench
work=${QUENDRIL_BENCH_DIR:-/tmp/quendril-bench}
lines=${QUENDRIL_BENCH_LINES:-1000000}
runs=${QUENDRIL_BENCH_RUNS:-3}
only=${QUENDRIL_BENCH_ONLY:-all}
template=$root/tests/fixtures/apache_logs

die() {
    echo "bench: $*" >&2
    exit 1
}

# ---- tools -----------------------------------------------------------------
[ -x "$bin" ] || die "$bin is missing: run 'make build' first"
[ -r "$template" ] || die "the corpus template $template is missing"
command -v mawk >/dev/null || die "mawk is missing: install the Debian package mawk"
generator=
command -v ninja >/dev/null && generator="-G Ninja"
# shellcheck disable=SC2086
cmake -S "$root/bench" -B "$tools" $generator -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    die "configuring $tools failed"
cmake --build "$tools" >/dev/null || die "building the benchmark programs failed"
have_goaccess=1
command -v goaccess >/dev/null || have_goaccess=0
have_inprocess=1
[ -x "$tools/quendril_bench" ] || have_inprocess=0

# ---- room ------------------------------------------------------------------
mkdir -p "$work" || die "cannot create $work"
# The corpus and its .gz take about 300 MB, the two CSV files as much again.
need_kb=$((lines * 900 / 1000))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kb" -ge "$need_kb" ] ||
    die "$work has $((free_kb / 1024)) MB free; the benchmark needs about $((need_kb / 1024)) MB"
mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
[ "$mem_kb" -ge $((lines * 6)) ] ||
    echo "bench: only $((mem_kb / 1024)) MB of memory available; a load of $lines lines needs about $((lines * 5 / 1000)) MB" >&2

corpus=$work/corpus.log
cleanup() {
    rm -f "$work/peer.csv" "$work/goaccess.csv" "$work/out.txt" "$work"/*.input "$work/bench.json"
    if [ "${QUENDRIL_BENCH_KEEP:-0}" != 1 ]; then
        rm -f "$corpus" "$corpus.gz"
        rmdir "$work" 2>/dev/null
    fi
}
trap cleanup EXIT

if [ ! -s "$corpus" ] || [ ! -s "$corpus.gz" ] || [ "$(wc -l <"$corpus")" -ne "$lines" ]; then
    echo "Generating a corpus of $lines lines in $work ..."
    bash "$here/make_corpus.sh" "$template" "$corpus" "$lines" || die "generating the corpus failed"
fi

# measure prints "best_seconds max_rss_kb exit_status"
measure() {
    "$tools/measure" -n "$runs" "$@"
}

field() { echo "$1" | awk -v n="$2" '{ print $n }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

verdicts=()
goal() { # description measured target met(1/0)
    local v=missed
    [ "$4" = 1 ] && v=met
    verdicts+=("$(printf '%-44s %-22s %-16s %s' "$1" "$2" "$3" "$v")")
}
holds() { awk "BEGIN { exit !($1) }" && echo 1 || echo 0; }

echo "quendril benchmarks: $lines lines, best of $runs runs, $(nproc) cores ($(uname -m))"
echo "corpus: $corpus ($(($(stat -c %s "$corpus") / 1000000)) MB, .gz $(($(stat -c %s "$corpus.gz") / 1000000)) MB)"
echo "(other work on the machine disturbs wall times; each figure is the best of its runs)"

# ---- 1. load ---------------------------------------------------------------
echo
echo "== Load =="
out=$work/out.txt
# The four runs take turns, so that a busy spell of the machine falls on all
# of them alike rather than on one; each keeps its best time.
best_of() { # previous current -> the better "seconds rss status" line
    if [ -z "$1" ]; then
        echo "$2"
    else
        awk -v a="$1" -v b="$2" 'BEGIN {
            split(a, x, " "); split(b, y, " ")
            printf "%s %d %s\n", (y[1] < x[1] ? y[1] : x[1]), (y[2] > x[2] ? y[2] : x[2]), y[3] }'
    fi
}
plain= gz= floor= zcat_run=
for ((r = 0; r < runs; r++)); do
    plain=$(best_of "$plain" "$("$tools/measure" -n 1 -o "$out" -- "$bin" "$corpus")")
    loaded=$(grep -o 'Erfolgreich [0-9]* Einträge' "$out" | grep -o '[0-9]*')
    [ "$(field "$plain" 3)" = 0 ] && [ "$loaded" = "$lines" ] ||
        die "the summary run failed or loaded ${loaded:-no} entries instead of $lines"
    gz=$(best_of "$gz" "$("$tools/measure" -n 1 -o "$out" -- "$bin" "$corpus.gz")")
    loaded_gz=$(grep -o 'Erfolgreich [0-9]* Einträge' "$out" | grep -o '[0-9]*')
    [ "$(field "$gz" 3)" = 0 ] && [ "$loaded_gz" = "$lines" ] ||
        die "the .gz summary run failed or loaded ${loaded_gz:-no} entries instead of $lines"
    floor=$(best_of "$floor" "$("$tools/measure" -n 1 -- "$tools/fault_floor" "$corpus")")
    zcat_run=$(best_of "$zcat_run" "$("$tools/measure" -n 1 -- zcat "$corpus.gz")")
done
t_plain=$(field "$plain" 1)
t_gz=$(field "$gz" 1)
t_floor=$(field "$floor" 1)
t_zcat=$(field "$zcat_run" 1)
rss_kb=$(field "$plain" 2)
bytes_per_line=$(calc '%.0f' "$rss_kb * 1024 / $lines")
printf '%-40s %8s s   peak RSS %6d MB\n' "quendril summary load (plain)" "$t_plain" $((rss_kb / 1024))
printf '%-40s %8s s   peak RSS %6d MB\n' "quendril summary load (.gz)" "$t_gz" $(($(field "$gz" 2) / 1024))
printf '%-40s %8s s   peak RSS %6d MB\n' "page-fault floor (fault_floor)" "$t_floor" $(($(field "$floor" 2) / 1024))
printf '%-40s %8s s\n' "zcat of the .gz" "$t_zcat"
t_goaccess=
if [ "$have_goaccess" = 1 ]; then
    goaccess_run=$(measure -- goaccess "$corpus" --log-format=COMBINED --no-progress -o "$work/goaccess.csv")
    valid=$(grep '"valid_requests"' "$work/goaccess.csv" | awk -F'"' '{ print $(NF - 3) }')
    if [ "$(field "$goaccess_run" 3)" = 0 ] && [ "$valid" = "$lines" ]; then
        t_goaccess=$(field "$goaccess_run" 1)
        printf '%-40s %8s s   peak RSS %6d MB\n' "goaccess (COMBINED, CSV report)" "$t_goaccess" \
            $(($(field "$goaccess_run" 2) / 1024))
    else
        echo "goaccess failed or parsed ${valid:-no} of $lines lines: not counted"
    fi
else
    echo "goaccess is not installed: install the Debian package goaccess to compare with it"
fi
echo
r_floor=$(calc '%.2f' "$t_plain / $t_floor")
gz_limit=$(calc '%.3f' "$t_plain + 1.2 * $t_zcat")
printf 'plain load / floor           %s\n' "$r_floor"
printf '.gz load - plain load        %s s   (%.2f x zcat)\n' "$(calc '%.3f' "$t_gz - $t_plain")" \
    "$(calc '%.4f' "($t_gz - $t_plain) / $t_zcat")"
printf 'peak RSS per line            %s bytes\n' "$bytes_per_line"
goal "plain load <= 1.25 x floor" "$r_floor x" "<= 1.25 x" "$(holds "$r_floor <= 1.25")"
if [ -n "$t_goaccess" ]; then
    r_goaccess=$(calc '%.2f' "$t_goaccess / $t_plain")
    printf 'goaccess / plain load        %s\n' "$r_goaccess"
    goal "plain load >= 2 x faster than goaccess" "$r_goaccess x" ">= 2 x" "$(holds "$r_goaccess >= 2")"
fi
goal ".gz load <= plain + 1.2 x zcat" "$t_gz s" "<= $gz_limit s" "$(holds "$t_gz <= $gz_limit")"
goal "peak RSS <= 5.5 KB per line" "$bytes_per_line B" "<= 5500 B" "$(holds "$bytes_per_line <= 5500")"

if [ "$only" != load ]; then
    # ---- 2-4. in-process ---------------------------------------------------
    echo
    echo "== Filters, export, top lists (in process, Google Benchmark, best of 3 repetitions) =="
    # The figure of one benchmark in milliseconds, from its "min" aggregate.
    bench_ms() {
        awk -v name="$1" '
            /"name":/ { current = $0 }
            /"real_time":/ && index(current, "\"" name "/") && index(current, "_min\"") {
                gsub(/[",]/, "", $2); printf "%.3f\n", $2; exit
            }' "$work/bench.json"
    }
    bench_counter() {
        awk -v name="$1" -v key="$2" '
            /"name":/ { current = $0 }
            $1 == "\"" key "\":" && index(current, "\"" name "/") && index(current, "_min\"") {
                gsub(/[",]/, "", $2); printf "%d\n", $2; exit
            }' "$work/bench.json"
    }
    t_count= t_export= t_top_ips= t_top_agents= t_parse= t_annotate=
    if [ "$have_inprocess" = 1 ]; then
        if QUENDRIL_CORPUS=$corpus QUENDRIL_BENCH_DIR=$work "$tools/quendril_bench" \
            --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null 2>"$out"; then
            grep -i error "$out"
            t_count=$(bench_ms count_ten_filters)
            t_count_none=$(bench_ms count_no_filter)
            t_export=$(bench_ms export_all)
            t_top_ips=$(bench_ms top_ips)
            t_top_agents=$(bench_ms top_user_agents)
            passing=$(bench_counter count_ten_filters passing)
            t_parse=$(bench_ms parse_all)
            t_annotate=$(bench_ms annotate_all)
        else
            cat "$out"
            echo "quendril_bench failed: no in-process figures"
        fi
    else
        echo "Google Benchmark is missing: install the Debian package libbenchmark-dev for these figures"
    fi
    mawk_count=$(measure -o "$out" -- mawk -f "$here/filter_count.awk" "$corpus")
    mawk_passing=$(cat "$out")
    mawk_csv=$(measure -o "$work/peer.csv" -- mawk -v source="$corpus" -f "$here/to_csv.awk" "$corpus")
    t_mawk_count=$(field "$mawk_count" 1)
    t_mawk_csv=$(field "$mawk_csv" 1)
    rm -f "$work/peer.csv"
    if [ -n "$t_count" ]; then
        printf '%-40s %8.1f ms  (%s passing; no filter: %.3f ms)\n' "count_filtered_entries, 10 filters" \
            "$t_count" "$passing" "$t_count_none"
    fi
    printf '%-40s %8.1f ms  (%s passing)\n' "mawk counting the same in the raw file" \
        "$(calc '%.1f' "$t_mawk_count * 1000")" "$mawk_passing"
    [ -n "$t_export" ] && printf '%-40s %8.1f ms\n' "export_filtered_entries, all entries" "$t_export"
    printf '%-40s %8.1f ms\n' "mawk writing the quoted CSV" "$(calc '%.1f' "$t_mawk_csv * 1000")"
    [ -n "$t_top_ips" ] && printf '%-40s %8.1f ms\n' "show_top_x_ips" "$t_top_ips"
    [ -n "$t_top_agents" ] && printf '%-40s %8.1f ms\n' "show_top_user_agents" "$t_top_agents"
    if [ -n "$t_parse" ]; then
        echo "parts of the load, in process:"
        printf '%-40s %8.1f ms\n' "  parsing every line (in memory)" "$t_parse"
        printf '%-40s %8.1f ms\n' "  annotating every entry" "$t_annotate"
    fi
    echo
    if [ -n "$t_count" ]; then
        r_count=$(calc '%.3f' "$t_count / ($t_mawk_count * 1000)")
        printf 'count / mawk count           %s\n' "$r_count"
        goal "filter count <= 1/10 of mawk" "$r_count x" "<= 0.100 x" "$(holds "$r_count <= 0.1")"
    fi
    if [ -n "$t_export" ]; then
        r_export=$(calc '%.2f' "$t_mawk_csv * 1000 / $t_export")
        printf 'mawk CSV / export            %s\n' "$r_export"
        goal "export >= 3 x faster than mawk CSV" "$r_export x" ">= 3 x" "$(holds "$r_export >= 3")"
    fi
    if [ -n "$t_top_ips" ]; then
        goal "top IPs well under a second" "$t_top_ips ms" "< 1000 ms" "$(holds "$t_top_ips < 1000")"
        goal "top user agents well under a second" "$t_top_agents ms" "< 1000 ms" \
            "$(holds "$t_top_agents < 1000")"
    fi

    # ---- 5. console --------------------------------------------------------
    echo
    echo "== Console (whole process) =="
    printf '2\n3\nq\n' >"$work/top.input"
    printf 'q\n' >"$work/quit.input"
    # Taking turns with a summary run of their own, as for the load.
    alone= panel= top=
    for ((r = 0; r < runs; r++)); do
        alone=$(best_of "$alone" "$("$tools/measure" -n 1 -- "$bin" "$corpus")")
        panel=$(best_of "$panel" "$("$tools/measure" -n 1 -i "$work/quit.input" -- "$bin" "$corpus" -i)")
        top=$(best_of "$top" "$("$tools/measure" -n 1 -i "$work/top.input" -o "$out" -- "$bin" "$corpus" -i)")
    done
    t_alone=$(field "$alone" 1)
    t_panel=$(field "$panel" 1)
    t_top=$(field "$top" 1)
    grep -q 'TOP 20 IP-ADRESSEN' "$out" || echo "(the top list did not appear in the output of the 2,3,q run)"
    printf '%-40s %8s s\n' "summary run (the load alone)" "$t_alone"
    printf '%-40s %8s s   (%s s)\n' "printf 'q\\n' | quendril LOG -i" "$t_panel" \
        "$(calc '%+.3f' "$t_panel - $t_alone")"
    printf '%-40s %8s s   (%s s)\n' "printf '2\\n3\\nq\\n' | quendril LOG -i" "$t_top" \
        "$(calc '%+.3f' "$t_top - $t_alone")"
    d_top=$(calc '%.3f' "$t_top - $t_alone")
    goal "panels + top list within 0.3 s of the load" "$(calc '%+.3f' "$d_top") s" "<= 0.300 s" "$(holds "$d_top <= 0.3")"
fi

echo
echo "== Goals =="
printf '%-44s %-22s %-16s %s\n' "goal" "measured" "target" "verdict"
printf '%s\n' "${verdicts[@]}"
