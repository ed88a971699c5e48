#!/usr/bin/env bash
# Writes LINES log lines whose URL paths are all different and about 8 kB
# long, each fired by a dozen rules at once: the worst case of what the page
# keeps per rule.
#   make_long_paths.sh OUT_FILE [LINES]
set -euo pipefail

out=$1
lines=${2:-60000}

mawk -v total="$lines" '
BEGIN {
    piece = "/.git/config/.env/wp-admin/phpmyadmin/admin/../../etc/passwd/shell.php?cmd=id" \
        "%27%20union%20select%201,2--%3cscript%3ealert(1)%3c/script%3e%25%25%25%25"
    filler = ""
    while (length(filler) < 7900)
        filler = filler piece
    filler = substr(filler, 1, 7900)
    for (i = 0; i < total; i++) {
        printf "10.%d.%d.%d - - [02/Jan/2027:%02d:%02d:%02d +0000] \"GET /%08d%s HTTP/1.1\" %d 512 \"-\" " \
            "\"sqlmap/1.7.2#stable (https://sqlmap.org)\"\n", i % 250, int(i / 250) % 250, i % 199, \
            int(i / 3600) % 24, int(i / 60) % 60, i % 60, i, filler, (i % 3 == 0) ? 403 : 200
    }
}' >"$out"
