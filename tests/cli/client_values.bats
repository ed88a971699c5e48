#!/usr/bin/env bats
# Values as nginx writes them: what a client sends (the user, the referrer,
# the agent, the forwarded header) may be empty and hold blanks, commas,
# brackets, quotes, the text that follows it in the format, bidi characters
# or 10 kB; a format may lack every field but the time.

bats_require_minimum_version 1.5.0

load helpers

VALUES="$BATS_TEST_DIRNAME/../tools/client_values.py"
BANNER=$'\nNGINX QUENDRIL - Advanced Log Analysis Tool'

setup() {
    cd "$BATS_TEST_TMPDIR"
}

@test "hostile client values load under every text format as an independent reading gives them, at 1 and 8 threads" {
    for name in $(python3 "$VALUES" formats); do
        python3 "$VALUES" write "$name" "$name.log" "$name.expected"
        format=$(python3 "$VALUES" format "$name")
        for threads in 1 8; do
            QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" "$name.log" "--log-format=$format" -e "$name-$threads"
            [[ "$output" == *"INFO: Erfolgreich 480 Einträge insgesamt geladen."* ]]
            run -0 python3 "$VALUES" check "$name.expected" "$name-$threads.csv"
        done
    done
}

@test "a format with only a time loads, and one line on standard error names what it lacks" {
    printf '%s\n' '2025-08-31T00:11:42+02:00 "example.org/a?b=1" 301' '2025-08-31T00:11:43+02:00 "x.example/" 200' >host.log
    format='$time_iso8601 "$host$request_uri" $status'
    for threads in 1 8; do
        QUENDRIL_THREADS=$threads run -0 --separate-stderr "$BIN" host.log "--log-format=$format" -e host
        [ "$stderr" = "INFO: Log-Format '$format' enthält kein Feld für: Adresse, Methode, Bytes, Referrer, User-Agent" ]
        run -0 cut -d, -f1,4-10 host.csv
        [ "$output" = 'datetime,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent
"2025-08-31T00:11:42+02:00","-","-","/a?b=1",301,0,"-","-"
"2025-08-31T00:11:43+02:00","-","-","/",200,0,"-","-"' ]
    done
    printf '1756599102.5\n' >msec.log
    run -0 --separate-stderr "$BIN" msec.log '--log-format=$msec'
    [ "$stderr" = "INFO: Log-Format '\$msec' enthält kein Feld für: Adresse, Anfrage, Status, Bytes, Referrer, User-Agent" ]
    [[ "$output" == *"Geladen: 1 Einträge aus msec.log"* ]]
    # A format of the configuration that two files share says it once.
    mkdir x
    printf '1.2.3.4 [31/Aug/2025:00:11:42 +0000] "GET / HTTP/1.1" 200\n' | tee x/a.log >x/b.log
    printf "log_format short '%s';\naccess_log /x/a.log short;\naccess_log /x/b.log short;\n" \
        '$remote_addr [$time_local] "$request" $status' >n.conf
    run -0 --separate-stderr "$BIN" x --nginx-conf=n.conf
    [ "$stderr" = "INFO: Log-Format 'short' enthält kein Feld für: Bytes, Referrer, User-Agent" ]
    [[ "$output" == *"INFO: Erfolgreich 2 Einträge insgesamt geladen."* ]]
    # A preset lacks nothing and says nothing.
    printf '%s\n' '192.0.2.1 - - [31/Aug/2025:00:11:42 +0000] "GET / HTTP/1.1" 200 1 "-" "a"' >c.log
    run -0 --separate-stderr "$BIN" c.log --log-format=combined
    [ "$stderr" = "" ]
}

@test "a format without a time is one error line naming where it stands, before the load" {
    printf 'x\n' >one.log
    run -1 --separate-stderr "$BIN" one.log '--log-format=$remote_addr "$request" $status'
    [ "$output" = "$BANNER
ERROR: Log-Format '\$remote_addr \"\$request\" \$status': es fehlt die Zeit (\$time_local, \$time_iso8601 oder \$msec).
$FREE_1000" ]
    printf 'log_format notime %s;\naccess_log one.log notime;\n' "'\$remote_addr \$status'" >nginx.conf
    run -1 --separate-stderr "$BIN" one.log --nginx-conf=nginx.conf
    [ "$output" = "$BANNER
ERROR: Log-Format notime (nginx.conf:1): es fehlt die Zeit (\$time_local, \$time_iso8601 oder \$msec).
$FREE_1000" ]
}
