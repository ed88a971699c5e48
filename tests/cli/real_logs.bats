#!/usr/bin/env bats
# Real nginx configurations with the logs they wrote (tests/fixtures/real):
# each loads fully with its configuration, and every entry's fields in the
# export are those an independent reading of its line gives.

bats_require_minimum_version 1.5.0

load helpers

REAL="$FIXTURES/real"
READER="$BATS_TEST_DIRNAME/../tools/real_log_fields.py"

# Each pair: its directory, the configuration given to --nginx-conf, and the
# formats the reader tries on each line, first fit first.
PAIRS=(
    private-isu-json nginx.conf alp_json
    private-isu-json-quoted default.conf alp_json
    private-isu-json-blanks default.conf alp_json
    tuning-json-api nginx.local.conf alp_json
    lnmp-main-internet nginx.conf main
    isucon9-with-time nginx.conf with_time
    ingress-nginx-upstreaminfo nginx.conf upstreaminfo
    docker-nginx-two-formats nginx-T.txt main,alp_json_user_agent
    copied-conf-missing-includes nginx.conf combined
    opencart-main nginx.conf main
)

setup() {
    cp -r "$REAL" "$BATS_TEST_TMPDIR/real"
    cd "$BATS_TEST_TMPDIR/real"
}

# Loads the pair in $1 with the given options at 1 and 8 threads and checks
# the export of every entry against the reader's formats $2.
check_pair() {
    local dir=$1 formats=$2 threads lines
    shift 2
    lines=$(wc -l <"$dir/access.log")
    for threads in 1 8; do
        rm -f "$dir/out.csv"
        (cd "$dir" && QUENDRIL_THREADS=$threads "$BIN" access.log "$@" -e out >../run.out 2>&1) || {
            cat run.out
            return 1
        }
        grep -qxF "INFO: Erfolgreich $lines Einträge insgesamt geladen." run.out
        python3 "$READER" "$formats" "$dir/access.log" "$dir/out.csv"
    done
}

@test "every pair loads fully with its configuration, each field as its line says, at 1 and 8 threads" {
    for ((p = 0; p < ${#PAIRS[@]}; p += 3)); do
        echo "# ${PAIRS[p]}"
        check_pair "${PAIRS[p]}" "${PAIRS[p + 2]}" --nginx-conf="${PAIRS[p + 1]}"
    done
}

@test "what a copied configuration lacks is named once each, and only that" {
    run -0 "$BIN" copied-conf-missing-includes/access.log --nginx-conf=copied-conf-missing-includes/nginx.conf
    warned=$(grep '^WARNING: nginx-Konfiguration' <<<"$output")
    c=copied-conf-missing-includes
    [ "$warned" = "WARNING: nginx-Konfiguration $c/nginx.conf:17: eingebundene Datei '$c/mime.types' kann nicht gelesen werden, übersprungen
WARNING: nginx-Konfiguration $c/conf.d/api.conf:11: eingebundene Datei '$c/favicon' kann nicht gelesen werden, übersprungen
WARNING: nginx-Konfiguration $c/conf.d/api.conf:36: eingebundene Datei '$c/fastcgi_params' kann nicht gelesen werden, übersprungen
WARNING: nginx-Konfiguration $c/conf.d/con.conf:11: eingebundene Datei '$c/favicon' kann nicht gelesen werden, übersprungen
WARNING: nginx-Konfiguration $c/conf.d/default.conf:37: eingebundene Datei '$c/fastcgi_params' kann nicht gelesen werden, übersprungen
WARNING: nginx-Konfiguration $c/conf.d/web.conf:11: eingebundene Datei '$c/favicon' kann nicht gelesen werden, übersprungen" ]
    # The generated ingress configuration, Lua blocks and all, and the dump
    # that holds its includes read without a word.
    for pair in ingress-nginx-upstreaminfo/nginx.conf docker-nginx-two-formats/nginx-T.txt; do
        run -0 "$BIN" "${pair%/*}/access.log" --nginx-conf="$pair"
        [[ "$output" != *"eingebundene Datei '${pair%/*}"* ]]
        [[ "$output" != *ERROR* ]]
    done
}

@test "--log-format=auto finds the format of each log on its own" {
    for ((p = 0; p < ${#PAIRS[@]}; p += 3)); do
        echo "# ${PAIRS[p]}"
        check_pair "${PAIRS[p]}" "${PAIRS[p + 2]}" --log-format=auto --nginx-conf="${PAIRS[p + 1]}"
    done
    # Without a configuration the presets read the logs in main and upstreaminfo.
    for p in lnmp-main-internet:main opencart-main:main ingress-nginx-upstreaminfo:upstreaminfo; do
        check_pair "${p%:*}" "${p#*:}" --log-format=auto
    done
}
