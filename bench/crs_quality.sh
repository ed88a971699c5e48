#!/usr/bin/env bash
# How well the design's labels and the Core Rule Set find attacks: the
# labelled parameter values of tests/fixtures/http_params written as log lines
# (tests/tools/http_params_log.py, percent-encoded and raw), and the real
# sample log tests/fixtures/apache_logs, all of whose lines count as normal
# traffic. Prints a Markdown table: for the attack categories the share of
# lines flagged (recall), for the normal lines the share flagged (false
# positives). "Flagged" is any annotation label for the design's rules
# (--annotated=true) and a score of at least 5 for the CRS (--crs-score=5).
#
#   crs_quality.sh QUENDRIL_BIN WORK_DIR
set -euo pipefail

bin=$1
work=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
python3 "$root/tests/tools/http_params_log.py" "$root/tests/fixtures/http_params/payloads.csv" "$work"
# The parser refuses "-" as a byte count (see tests/fixtures/README.md).
awk '{ if ($10 == "-") $10 = "0"; print }' "$root/tests/fixtures/apache_logs" >"$work/apache_logs.log"

# passing LOG ARGS...: the entries of LOG that pass the filters ARGS.
passing() {
    local log=$1
    shift
    "$bin" "$log" "$@" | sed -n 's/^Gefiltert: \([0-9]*\) Einträge.*/\1/p'
}

percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %%", 100 * a / b }'; }

row() { # name log
    local lines design crs1 crs2
    lines=$(wc -l <"$2")
    design=$(passing "$2" --annotated=true)
    crs1=$(passing "$2" --crs=1 --crs-score=5)
    crs2=$(passing "$2" --crs=2 --crs-score=5)
    printf '| %s | %d | %s | %s | %s |\n' "$1" "$lines" "$(percent "$design" "$lines")" \
        "$(percent "$crs1" "$lines")" "$(percent "$crs2" "$lines")"
}

echo "| Lines | Count | Design's labels | CRS level 1 | CRS level 2 |"
echo "|---|---:|---:|---:|---:|"
for category in sqli xss path-traversal cmdi; do
    for style in encoded raw; do
        row "$category, $style (recall)" "$work/$category-$style.log"
    done
done
for style in encoded raw; do
    row "normal values, $style (false positives)" "$work/norm-$style.log"
done
row "tests/fixtures/apache_logs (false positives)" "$work/apache_logs.log"
