#!/usr/bin/env bash
# Writes a corpus of typical access-log lines plus a few per cent of attack
# lines, and its .gz, for the benchmarks.
#   make_corpus.sh TEMPLATE OUT_FILE [LINES]
# The template's "-" byte counts become 0 (the parser rejects them by design)
# and a line cut off inside its user agent gets its closing quote back, so
# that every peer parses every line. The client address of every other line
# is drawn from a pool so that the corpus holds exactly 50,000 distinct
# addresses: the template's own (skewed, as in real traffic) and synthetic
# ones in 172.16.0.0/12, which the template never uses.
set -euo pipefail

template=$1
out=$2
lines=${3:-1000000}

mawk -v total="$lines" '
BEGIN {
    pool = 50000
    n = 0
    n_known = 0
    n_attack = split("GET /.git/config|GET /.git/HEAD|GET /repo/.git/index|" \
        "GET /index.php?id=1%27%20union%20select%20username,password%20from%20users--|" \
        "GET /products.php?cat=1%27%20or%201=1--|GET /search?q=1%27%20and%20sleep(5)%20--|" \
        "GET /../../../../etc/passwd|GET /static/..%2f..%2f..%2fetc%2fshadow|" \
        "GET /cgi-bin/%2e%2e%2f%2e%2e%2f%2e%2e%2fbin/sh|PROPFIND /webdav/|PROPFIND /|" \
        "GET /wp-login.php|POST /wp-admin/admin-ajax.php|GET /phpmyadmin/index.php|" \
        "GET /.env|GET /config.php.bak|GET /admin/login|GET /shell.php?cmd=id|" \
        "GET /search?q=%3cscript%3ealert(1)%3c/script%3e|GET /api/v1/users/../../admin", attack, "|")
    n_scanner = split("sqlmap/1.7.2#stable (https://sqlmap.org)|" \
        "Mozilla/5.00 (Nikto/2.1.6) (Evasions:None) (Test:000003)|" \
        "Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html)|" \
        "masscan/1.3 (https://github.com/robertdavidgraham/masscan)|" \
        "python-requests/2.31.0|curl/8.4.0|gobuster/3.6|Wget/1.21.3", scanner, "|")
    n_status = split("400 404 403 401 200 429 500 301", attack_status, " ")
    long_payload = "/search?q="
    for (k = 0; k < 120; k++)
        long_payload = long_payload "%41%42"
    long_payload = long_payload "&x="
    for (k = 0; k < 600; k++)
        long_payload = long_payload "A"
}
{
    if ($10 == "-")
        $10 = "0"
    line = $0
    if (gsub(/"/, "\"", line) % 2 == 1)
        line = line "\""
    ip[n] = $1
    if (!($1 in known)) {
        known[$1] = n_known
        addr[n_known++] = $1
    }
    rest[n] = substr(line, length($1) + 1)
    stamp[n] = $4 " " $5
    n++
}
END {
    # Synthetic addresses fill the pool after the real ones.
    for (k = n_known; k < pool; k++)
        addr[k] = "172." (16 + int(k / 65536) % 16) "." (int(k / 256) % 256) "." (k % 256)
    for (i = 0; i < total; i++) {
        t = i % n
        if (i % 2 == 0)
            a = known[ip[t]]
        else
            a = ((i - 1) / 2 * 7919) % pool
        if (i % 33 == 16) {
            # About three per cent of attack lines, at the time of the line they replace.
            req = attack[1 + i % n_attack]
            ua = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/118.0 Safari/537.36"
            if (i % 3 == 0)
                ua = scanner[1 + i % n_scanner]
            if (i % 99 == 49)
                req = "GET " long_payload
            print addr[a] " - - " stamp[t] " \"" req " HTTP/1.1\" " attack_status[1 + i % n_status] " " (i % 5000) " \"-\" \"" ua "\""
        } else {
            print addr[a] rest[t]
        }
    }
}' "$template" >"$out"
gzip -6 -c "$out" >"$out.gz"
