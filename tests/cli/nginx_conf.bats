#!/usr/bin/env bats
# --nginx-conf: the configuration is read before anything loads, and a file
# that cannot be read or parsed ends the run with one message naming it.

load helpers

BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'

LINE='203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET /index.html HTTP/1.1" 200 5120 "-" "Mozilla/5.0"'

setup() {
    # Never the machine's own configuration.
    export QUENDRIL_NGINX_CONF="$BATS_TEST_TMPDIR/default.conf"
    conf="$BATS_TEST_TMPDIR/nginx.conf"
    logs="$BATS_TEST_TMPDIR/logs"
    mkdir -p "$logs"
    printf '%s\n' "$LINE" >"$logs/access.log"
}

# The whole output of a run refused for the configuration.
refused() {
    printf '%s\nERROR: nginx-Konfiguration %s\n%s' "$BANNER" "$1" "$FREE_1000"
}

@test "a configuration that cannot be read ends the run before loading" {
    run "$BIN" "$logs" --nginx-conf="$BATS_TEST_TMPDIR/missing.conf"
    [ "$status" -eq 1 ]
    [ "$output" = "$(refused "'$BATS_TEST_TMPDIR/missing.conf' kann nicht gelesen werden")" ]
}

@test "without a file the default configuration is read, here the one the environment names" {
    run "$BIN" "$logs" --nginx-conf
    [ "$status" -eq 1 ]
    [ "$output" = "$(refused "'$QUENDRIL_NGINX_CONF' kann nicht gelesen werden")" ]
}

@test "errors name the file and the line, also inside an included file" {
    mkdir "$BATS_TEST_TMPDIR/conf.d"
    cases=(
        $'http {\n    access_log /var/log/nginx/a.log missing;\n}\n'
        "access_log nennt das unbekannte log_format \"missing\"" 2 nginx.conf
        $'http {\n    log_format x escape=html $status;\n}\n'
        "unbekanntes escape=\"html\" (erlaubt: default, json, none)" 2 nginx.conf
        $'http {\n    server {\n'
        "unerwartetes Dateiende, \"}\" erwartet" 3 nginx.conf
        $'http {\n    include conf.d/*.conf;\n}\n'
        "unerwartetes Zeichen \"x\" nach einem Anführungszeichen" 2 conf.d/site.conf
    )
    printf 'server {\n    log_format y "$status"x;\n}\n' >"$BATS_TEST_TMPDIR/conf.d/site.conf"
    for ((i = 0; i < ${#cases[@]}; i += 4)); do
        printf '%s' "${cases[i]}" >"$conf"
        run "$BIN" "$logs" -f --nginx-conf="$conf" --status=200
        [ "$status" -eq 1 ]
        [ "$output" = "$(refused "$BATS_TEST_TMPDIR/${cases[i + 3]}:${cases[i + 2]}: ${cases[i + 1]}")" ]
    done
}

@test "a missing included file is named with the include's place" {
    printf 'http {\n\n    include sites/example;\n}\n' >"$conf"
    run "$BIN" "$logs" --nginx-conf="$conf"
    [ "$status" -eq 1 ]
    [ "$output" = "$(refused "$conf:3: eingebundene Datei '$BATS_TEST_TMPDIR/sites/example' kann nicht gelesen werden")" ]
}

@test "a configuration's text reaches a terminal escaped" {
    printf 'access_log /l/a.log "bad\033]0;x\a";\n' >"$conf"
    run script -qec "$(printf '%q ' "$BIN" "$logs" "--nginx-conf=$conf")" /dev/null </dev/null
    [[ "$output" == *'access_log nennt das unbekannte log_format "bad\x1B]0;x\x07"'* ]]
}

@test "help and the mode conflict come before the configuration" {
    run "$BIN" "$logs" --nginx-conf="$BATS_TEST_TMPDIR/missing.conf" -h
    [ "$status" -eq 0 ]
    [[ "$output" != *nginx-Konfiguration* ]]
    run "$BIN" "$logs" --nginx-conf="$BATS_TEST_TMPDIR/missing.conf" -i -e
    [ "$status" -eq 1 ]
    [[ "$output" != *nginx-Konfiguration* ]]
}
