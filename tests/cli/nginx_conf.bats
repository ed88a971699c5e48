#!/usr/bin/env bats
# --nginx-conf: the configuration is read before anything loads, and a file
# that cannot be read or parsed ends the run with one message naming it.

bats_require_minimum_version 1.5.0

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
    for ((c = 0; c < ${#cases[@]}; c += 4)); do
        printf '%s' "${cases[c]}" >"$conf"
        run "$BIN" "$logs" -f --nginx-conf="$conf" --status=200
        [ "$status" -eq 1 ]
        [ "$output" = "$(refused "$BATS_TEST_TMPDIR/${cases[c + 3]}:${cases[c + 2]}: ${cases[c + 1]}")" ]
    done
}

# ---- confs as servers and copies hold them ----

TIMED_FORMAT="'\$remote_addr - \$remote_user [\$time_local] \"\$request\" \$request_time \$status \$body_bytes_sent \"\$http_referer\" \"\$http_user_agent\"'"
TIMED_LINE='203.0.113.7 - - [17/May/2025:10:05:03 +0200] "GET /index.html HTTP/1.1" 0.004 200 5120 "-" "Mozilla/5.0"'

@test "a copied configuration loads: a missing include warns with its place, Lua blocks are Lua" {
    printf '%s\n' "$TIMED_LINE" >"$logs/access.log"
    cat >"$conf" <<CONF
http {

    include $BATS_TEST_TMPDIR/etc/nginx/mime.types;
    include snippets/*.conf;
    init_by_lua_block {
        local quote = "it's"  -- a lone ' or " here ran to the end of the file
        local text = [==[ } ]] " ]==]
    }
    log_format timed $TIMED_FORMAT;
    access_log $logs/access.log timed;
}
CONF
    run -0 "$BIN" "$logs" --nginx-conf="$conf"
    [ "${lines[1]}" = "WARNING: nginx-Konfiguration $conf:3: eingebundene Datei '$BATS_TEST_TMPDIR/etc/nginx/mime.types' kann nicht gelesen werden, übersprungen" ]
    [ "$(grep -c WARNING: <<<"$output")" -eq 3 ]  # with the two of the directory scan
    [[ "$output" == *"INFO: Erfolgreich 1 Einträge insgesamt geladen."* ]]
    # The format the missing file was to bring is the one error.
    printf 'http {\n    include formats.conf;\n    access_log %s timed;\n}\n' "$logs/access.log" >"$conf"
    run -1 "$BIN" "$logs" --nginx-conf="$conf"
    [ "$output" = "$BANNER"$'\n'"WARNING: nginx-Konfiguration $conf:2: eingebundene Datei '$BATS_TEST_TMPDIR/formats.conf' kann nicht gelesen werden, übersprungen"$'\n'"ERROR: nginx-Konfiguration $conf:3: access_log nennt das unbekannte log_format \"timed\""$'\n'"$FREE_1000" ]
}

@test "the output of nginx -T is read as the files it names" {
    printf '%s\n' "$TIMED_LINE" >"$logs/access.log"
    dump="$BATS_TEST_TMPDIR/nginx-T.txt"
    cat >"$dump" <<DUMP
nginx: the configuration file /etc/nginx/nginx.conf syntax is ok
nginx: configuration file /etc/nginx/nginx.conf test is successful
# configuration file /etc/nginx/nginx.conf:
http {
    include mime.types;
    include /etc/nginx/conf.d/*.conf;
}

# configuration file /etc/nginx/mime.types:
types { text/html html; }

# configuration file /etc/nginx/conf.d/site.conf:
log_format timed $TIMED_FORMAT;
server {
    access_log $logs/access.log timed;
    access_log $logs/other.log broken;
}

DUMP
    run -1 "$BIN" "$logs" --nginx-conf="$dump"
    [ "$output" = "$(refused "$dump:16: access_log nennt das unbekannte log_format \"broken\"")" ]
    sed -i '/broken/d' "$dump"
    run -0 "$BIN" "$logs" --nginx-conf="$dump"
    [[ "$output" != *"WARNING: nginx-Konfiguration"* ]]
    [[ "$output" == *"INFO: Erfolgreich 1 Einträge insgesamt geladen."* ]]
}

@test "the hint leaves a FIFO at the default path unopened; --nginx-conf=FIFO reads it once" {
    mkfifo "$QUENDRIL_NGINX_CONF"
    printf '%s\n' "$TIMED_LINE" >"$logs/access.log"
    # Refused by the built-in format, the first line asks for the hint.
    run -1 --separate-stderr timeout 60 "$BIN" "$logs/access.log"
    [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '$logs/access.log', Zeile 1." ]
    [[ "$output" == *"ERROR: "* ]]
    printf 'log_format timed %s;\naccess_log %s timed;\n' "$TIMED_FORMAT" "$logs/access.log" >"$QUENDRIL_NGINX_CONF" &
    writer=$!
    run -0 timeout 60 "$BIN" "$logs/access.log" --nginx-conf
    wait "$writer"
    [[ "$output" == *"INFO: Erfolgreich 1 Einträge insgesamt geladen."* ]]
}

@test "a configuration's text reaches a terminal escaped" {
    printf 'access_log /l/a.log "bad\033]0;x\a";\n' >"$conf"
    run script -qec "$(printf '%q ' "$BIN" "$logs" "--nginx-conf=$conf")" /dev/null </dev/null
    [[ "$output" == *'access_log nennt das unbekannte log_format "bad\x1B]0;x\x07"'* ]]
}

@test "help and the mode conflict come before the configuration" {
    run "$BIN" "$logs" --nginx-conf="$BATS_TEST_TMPDIR/missing.conf" -h
    [ "$status" -eq 0 ]
    [[ "$output" != *"ERROR: nginx-Konfiguration"* ]]
    run "$BIN" "$logs" --nginx-conf="$BATS_TEST_TMPDIR/missing.conf" -i -e
    [ "$status" -eq 1 ]
    [[ "$output" != *"ERROR: nginx-Konfiguration"* ]]
}

# ---- each file read with the format of the access_log that writes it ----

REWRITE="$BATS_TEST_DIRNAME/../tools/rewrite_log.py"
FILTERS=(--status=200,404,429,!301 --method=!POST --useragent=mozilla,sqlmap)

# Writes the configuration of a server under $1 (its /etc/nginx and
# /var/log/nginx), and its logs: the same requests in five layouts, plain,
# rotated and compressed.
make_server() {
    local root=$1 logs=$1/var/log/nginx
    mkdir -p "$root/etc/nginx/conf.d" "$logs"
    printf 'types {\n    text/html html;\n}\n' >"$root/etc/nginx/mime.types"
    cat >"$root/etc/nginx/nginx.conf" <<CONF
user nginx;
events { worker_connections 1024; }
http {
    include       mime.types;
    # The time the request took, before the status.
    log_format  timed  '\$remote_addr - \$remote_user [\$time_local] "\$request" \$request_time '
                       '\$status \$body_bytes_sent "\$http_referer" "\$http_user_agent" "\$http_x_forwarded_for"';
    include conf.d/*.conf;
    access_log  $logs/access.log;
}
CONF
    cat >"$root/etc/nginx/conf.d/10-api.conf" <<CONF
log_format api escape=json '{"time":"\$time_iso8601","remote_addr":"\$remote_addr","request":"\$request",'
    '"status":\$status,"bytes":\$body_bytes_sent,"referer":"\$http_referer","agent":"\$http_user_agent",'
    '"request_time":\$request_time}';
server {
    listen 80;
    location /api { access_log "$logs/api.log" api buffer=64k flush=5s; }
    location /health { access_log off; }
}
CONF
    cat >"$root/etc/nginx/conf.d/20-sites.conf" <<CONF
server { access_log $logs/timed.log timed; }
server { access_log $logs/edge.log edge gzip=5 if=\$loggable; }
CONF
    # Defined after its use, in a file included later.
    cat >"$root/etc/nginx/conf.d/30-formats.conf" <<CONF
log_format edge '\$http_x_forwarded_for \$remote_addr - \$remote_user [\$time_local] "\$request" \$status '
                '\$body_bytes_sent "\$http_referer" "\$http_user_agent" \$remote_port';
CONF
    python3 "$REWRITE" rewrite combined <"$BATS_FILE_TMPDIR/orig.log" >"$logs/access.log"
    python3 "$REWRITE" rewrite main_request_time <"$BATS_FILE_TMPDIR/orig.log" >"$logs/timed.log.1"
    python3 "$REWRITE" rewrite main_request_time <"$BATS_FILE_TMPDIR/orig.log" | gzip -c >"$logs/timed.log-20250830.gz"
    python3 "$REWRITE" rewrite json <"$BATS_FILE_TMPDIR/orig.log" | gzip -c >"$logs/api.log.2.gz"
    python3 "$REWRITE" rewrite forwarded_port <"$BATS_FILE_TMPDIR/orig.log" >"$logs/edge.log"
}

setup_file() {
    cd "$BATS_FILE_TMPDIR"
    python3 "$BATS_TEST_DIRNAME/../tools/rewrite_log.py" generate 400 >orig.log
    QUENDRIL_THREADS=1 "$BIN" orig.log -e orig >/dev/null
    QUENDRIL_THREADS=1 "$BIN" orig.log -f "${FILTERS[@]}" | sed -n '/^Geladen/,/^Verdächtige/p' >orig.count
}

# The count lines of a run over five copies of the original.
five_times() {
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) $i *= 5; print }' "$BATS_FILE_TMPDIR/orig.count"
}

@test "a server's directory loads every file in the format its access_log writes, at 1 and 8 threads" {
    server="$BATS_TEST_TMPDIR/server"
    make_server "$server"
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" "$server/var/log/nginx" --nginx-conf="$server/etc/nginx/nginx.conf" \
            -f "${FILTERS[@]}"
        [ "$(sed -n '/^Geladen/,/^Verdächtige/p' <<<"$output")" = "$(five_times)" ]
        # The path may also follow the option, which then reads the default
        # configuration; a trailing slash changes nothing.
        QUENDRIL_NGINX_CONF="$server/etc/nginx/nginx.conf" QUENDRIL_THREADS=$threads \
            run -0 "$BIN" --nginx-conf "$server/var/log/nginx/" -f "${FILTERS[@]}"
        [ "$(sed -n '/^Geladen/,/^Verdächtige/p' <<<"$output")" = "$(five_times)" ]
        # With a file named too.
        QUENDRIL_THREADS=$threads run -0 "$BIN" --nginx-conf="$server/etc/nginx/nginx.conf" "$server/var/log/nginx" \
            -f "${FILTERS[@]}"
        [ "$(sed -n '/^Geladen/,/^Verdächtige/p' <<<"$output")" = "$(five_times)" ]
        # Among the arguments of -f too.
        QUENDRIL_NGINX_CONF="$server/etc/nginx/nginx.conf" QUENDRIL_THREADS=$threads \
            run -0 "$BIN" -f "${FILTERS[0]}" --nginx-conf "$server/var/log/nginx" "${FILTERS[@]:1}"
        [ "$(sed -n '/^Geladen/,/^Verdächtige/p' <<<"$output")" = "$(five_times)" ]
    done
}

@test "each rotated or copied file exports the same entries as the original" {
    server="$BATS_TEST_TMPDIR/server"
    make_server "$server"
    # Copied off the server: the names stay, the paths do not.
    mkdir copy
    cp "$server"/var/log/nginx/* copy/
    for file in "$server"/var/log/nginx/* copy/*; do
        for threads in 1 8; do
            name="$(basename "$(dirname "$file")")-$(basename "$file")-$threads"
            QUENDRIL_THREADS=$threads run -0 "$BIN" "$file" --nginx-conf="$server/etc/nginx/nginx.conf" -e "$name"
            run -0 python3 "$REWRITE" compare "$BATS_FILE_TMPDIR/orig.csv" "$name.csv"
        done
    done
}

@test "a name two access_log paths share is no choice: --log-format reads it, else the built-in format" {
    timed=$(python3 "$REWRITE" format main_request_time)
    printf 'log_format timed %s;\nlog_format api escape=json %s;\n' "'$timed'" "'{}'" >"$conf"
    printf 'access_log /srv/a/shop.log timed;\naccess_log /srv/b/shop.log api;\n' >>"$conf"
    python3 "$REWRITE" rewrite main_request_time <"$BATS_FILE_TMPDIR/orig.log" >"$logs/shop.log"
    run -1 "$BIN" "$logs/shop.log" --nginx-conf="$conf"
    [[ "$output" == *"ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel."* ]]
    # A --log-format name is the configuration's format.
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" "$logs/shop.log" --nginx-conf="$conf" --log-format=timed -e shop
        run -0 python3 "$REWRITE" compare "$BATS_FILE_TMPDIR/orig.csv" shop.csv
    done
}

@test "--log-format=main names the configuration's main before the preset" {
    timed=$(python3 "$REWRITE" format main_request_time)
    printf 'log_format main %s;\n' "'$timed'" >"$conf"
    python3 "$REWRITE" rewrite main_request_time <"$BATS_FILE_TMPDIR/orig.log" >"$logs/other.log"
    run -0 "$BIN" "$logs/other.log" --nginx-conf="$conf" --log-format=main -e other
    run -0 python3 "$REWRITE" compare "$BATS_FILE_TMPDIR/orig.csv" other.csv
    run -1 "$BIN" "$logs/other.log" --log-format=main
}

@test "several server blocks writing one file with their own formats: each line is read with the one that fits" {
    timed=$(python3 "$REWRITE" format main_request_time)
    json=$(python3 "$REWRITE" format json)
    printf 'log_format timed %s;\nlog_format api escape=json %s;\n' "'$timed'" "'${json#escape=json }'" >"$conf"
    printf 'server { access_log /srv/shared.log timed; }\nserver { access_log /srv/shared.log api; }\n' >>"$conf"
    python3 "$REWRITE" rewrite main_request_time <"$BATS_FILE_TMPDIR/orig.log" >timed.part
    python3 "$REWRITE" rewrite json <"$BATS_FILE_TMPDIR/orig.log" >json.part
    # A reload in the middle of the file switches formats.
    paste -d '\n' timed.part json.part | awk 'NR % 4 == 1 || NR % 4 == 0' >"$logs/shared.log"
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 "$BIN" "$logs/shared.log" --nginx-conf="$conf" -e shared
        run -0 python3 "$REWRITE" compare "$BATS_FILE_TMPDIR/orig.csv" shared.csv
    done
}

@test "a format that a file of the input needs and that cannot be read stops the run before loading" {
    printf 'http {\n    log_format short %s;\n    access_log /srv/short.log short;\n}\n' "'\$remote_addr \$status'" >"$conf"
    printf '%s\n' "$LINE" >"$logs/short.log"
    run -1 "$BIN" "$logs/short.log" --nginx-conf="$conf"
    [[ "$output" == "$BANNER"$'\n'"ERROR: Log-Format short ($conf:2): "* ]]
    [[ "$output" != *"INFO: Lade Datei"* ]]
    [ "$(grep -c ERROR <<<"$output")" -eq 1 ]
    # A file it does not write never needs it.
    run -0 "$BIN" "$logs/access.log" --nginx-conf="$conf"
    [[ "$output" == *"INFO: Erfolgreich 1 Einträge insgesamt geladen."* ]]
}

@test "a refused first line gets a hint on standard error when a configured format reads it" {
    timed=$(python3 "$REWRITE" format main_request_time)
    printf 'log_format timed %s;\naccess_log /srv/timed.log timed;\n' "'$timed'" >"$QUENDRIL_NGINX_CONF"
    head -n 3 "$BATS_FILE_TMPDIR/orig.log" | python3 "$REWRITE" rewrite main_request_time >"$logs/timed.log"
    cp "$logs/timed.log" "$logs/slow.log"
    cases=(
        timed.log "'timed.log' passt zum Log-Format 'timed', versuchen Sie: --nginx-conf=$QUENDRIL_NGINX_CONF"
        slow.log "'slow.log' passt zum Log-Format 'timed', versuchen Sie: --nginx-conf=$QUENDRIL_NGINX_CONF --log-format=timed"
    )
    cd "$logs"
    for ((c = 0; c < ${#cases[@]}; c += 2)); do
        run -1 --separate-stderr env QUENDRIL_NGINX_CONF=/dev/null/nginx.conf "$BIN" "${cases[c]}"
        plain=$output
        where="ERROR: Unerwartetes Log-Format in Datei '${cases[c]}', Zeile 1."
        [ "$stderr" = "$where" ]
        # The hint is the only difference: standard output stays as it was.
        run -1 --separate-stderr "$BIN" "${cases[c]}"
        [ "$output" = "$plain" ]
        [ "$stderr" = "INFO: Die erste Zeile von ${cases[c + 1]}
$where" ]
        # The option it names reads the file.
        read -ra option <<<"${cases[c + 1]#*versuchen Sie: }"
        run -0 "$BIN" "${cases[c]}" "${option[@]}"
    done
    # With --nginx-conf given, the configuration's format needs only its name.
    printf 'log_format timed %s;\n' "'$timed'" >"$conf"
    run -1 --separate-stderr "$BIN" slow.log --nginx-conf="$conf"
    [ "$stderr" = "INFO: Die erste Zeile von 'slow.log' passt zum Log-Format 'timed', versuchen Sie: --log-format=timed
ERROR: Unerwartetes Log-Format in Datei 'slow.log', Zeile 1." ]
    # No hint for a line nothing reads, nor for a refused line after the first.
    printf 'not a log line\n' >bad.log
    { printf '%s\n' "$LINE"; cat timed.log; } >late.log
    for file in bad.log:1 late.log:2; do
        run -1 --separate-stderr "$BIN" "${file%:*}"
        [ "$stderr" = "ERROR: Unerwartetes Log-Format in Datei '${file%:*}', Zeile ${file#*:}." ]
    done
}
