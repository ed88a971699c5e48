#!/usr/bin/env python3
"""Writes logs for the format tests.

  rewrite_log.py generate N          N lines of the built-in layout, in which
                                     every annotation rule fires
  rewrite_log.py format LAYOUT       the --log-format value of a layout
  rewrite_log.py rewrite LAYOUT      standard input (built-in layout, times in
                                     +0000) rewritten into the layout
  rewrite_log.py layouts             the names of the layouts
  rewrite_log.py compare A.csv B.csv whether two exports hold the same entries:
                                     all columns but the source file and the
                                     parse time, which differ between runs

The rewrite keeps every text byte for byte, so the entries of the rewritten
log equal those of the original. Values go into JSON unchanged: the logs
written here hold no raw quote and no backslash before one.
"""
import calendar
import csv
import random
import re
import sys
import time

LAYOUTS = {
    "combined": "combined",
    "main": "main",
    "upstreaminfo": "upstreaminfo",
    "main_request_time": '$remote_addr - $remote_user [$time_local] "$request" $request_time $status '
                         '$body_bytes_sent "$http_referer" "$http_user_agent" "$http_x_forwarded_for"',
    "json": 'escape=json {"time":"$time_iso8601","remote_addr":"$remote_addr","request":"$request",'
            '"status":$status,"bytes":$body_bytes_sent,"referer":"$http_referer",'
            '"agent":"$http_user_agent","request_time":$request_time}',
    "forwarded_port": '$http_x_forwarded_for $remote_addr - $remote_user [$time_local] "$request" $status '
                      '$body_bytes_sent "$http_referer" "$http_user_agent" $remote_port',
    "iso8601": '$remote_addr [$time_iso8601] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent"',
    "msec": '$msec $remote_addr "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent"',
}

LINE = re.compile(r'^(\S+) (\S+) (\S+) \[([^\]]+)\] "([^"]*)" (\d+) (\d+) "([^"]*)" "([^"]*)"(.*)$')
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()

REQUESTS = [
    "GET / HTTP/1.1",
    "GET /index.html HTTP/1.1",
    "GET /.git/config HTTP/1.1",
    "GET /.env HTTP/1.1",
    "GET /config.php.bak HTTP/1.1",
    "POST /wp-login.php HTTP/1.1",
    "GET /phpmyadmin/index.php HTTP/1.1",
    "GET /admin/ HTTP/1.1",
    "GET /../../etc/passwd HTTP/1.1",
    "GET /search?q=1'%20or%201=1 HTTP/1.1",
    "GET /search?q=union%20select%20password HTTP/1.1",
    "GET /?x=<script>alert(1)</script> HTTP/1.1",
    "GET /backup.sql HTTP/1.1",
    "GET /server.key HTTP/1.1",
    "GET /%2e%2e%2f%2e%2e%2f%2e%2e%2f%2e%2e%2f%2e%2e%2f%2e%2e%2f HTTP/1.1",
    "\\x16\\x03\\x01\\x02\\x00\\x01\\x00\\x01\\xFC\\x03\\x03",
    "PROPFIND /dav/ HTTP/1.1",
    "MKCOL /dav/new HTTP/1.1",
    "GET /login HTTP/1.1",
    "GET /upload.php?cmd=id HTTP/1.1",
    "GET /shell.php HTTP/1.1",
    "GET /api/v1/users HTTP/1.1",
    "GET /api/v1/orders/17 HTTP/2.0",
    "GET /" + "a" * 1200 + " HTTP/1.1",
    "GET /süß/straße/Übersicht.html HTTP/1.1",
    "VERYLONGME /ten-letter-method HTTP/1.1",
    "ELEVENLETTR /eleven HTTP/1.1",
    "GET",
    "",
    "GET  /two-blanks HTTP/1.1",
    "GET /no-protocol",
    "get /lower HTTP/1.1",
]
AGENTS = [
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36",
    "sqlmap/1.7.2#stable (https://sqlmap.org)",
    "Nmap Scripting Engine",
    "curl/8.4.0",
    "python-requests/2.31.0",
    "Wget/1.21",
    "-",
    "",
    "Mozilla/5.0 " + "X" * 300,
]
REFERRERS = ["-", "https://www.example.org/", "https://beispiel.de/?a=1,b=2", "", "https://r.example/" + "r" * 200]
STATUSES = [200, 200, 200, 301, 304, 400, 401, 403, 404, 429, 500, 502, 99999999999]
ADDRESSES = ["203.0.113.%d", "198.51.100.%d", "2001:db8::%x", "192.0.2.%d"]


def generate(count):
    rnd = random.Random(17)
    start = calendar.timegm((2025, 8, 30, 22, 0, 0))
    out = []
    for i in range(count):
        if i % 997 == 5:
            addr = "a" * 60
        else:
            addr = rnd.choice(ADDRESSES) % rnd.randrange(1, 250)
        t = time.gmtime(start + i * 7)
        stamp = "%02d/%s/%04d:%02d:%02d:%02d +0000" % (t.tm_mday, MONTHS[t.tm_mon - 1], t.tm_year,
                                                      t.tm_hour, t.tm_min, t.tm_sec)
        request = REQUESTS[i % len(REQUESTS)] if i < len(REQUESTS) * 3 else rnd.choice(REQUESTS)
        status = STATUSES[i % len(STATUSES)] if i < 100 else rnd.choice(STATUSES)
        size = rnd.choice([0, 162, 612, 14201, 4294967296])
        user = rnd.choice(["-", "-", "alice"])
        out.append('%s - %s [%s] "%s" %d %d "%s" "%s" "-"' % (addr, user, stamp, request, status, size,
                                                             rnd.choice(REFERRERS), rnd.choice(AGENTS)))
    return out


def iso8601(stamp):
    day, month, rest = stamp.split("/", 2)
    year, hh, mm, rest = rest.split(":", 3)
    ss, zone = rest.split(" ")
    return "%s-%02d-%sT%s:%s:%s%s:%s" % (year, MONTHS.index(month) + 1, day, hh, mm, ss, zone[:3], zone[3:])


def msec(stamp, n):
    day, month, rest = stamp.split("/", 2)
    year, hh, mm, rest = rest.split(":", 3)
    ss, zone = rest.split(" ")
    if zone != "+0000":
        sys.exit("rewrite_log.py: the msec layout needs times in +0000")
    seconds = calendar.timegm((int(year), MONTHS.index(month) + 1, int(day), int(hh), int(mm), int(ss)))
    return "%d.%03d" % (seconds, n % 1000)


def rewrite(layout, line, n):
    m = LINE.match(line)
    if m is None:
        sys.exit("rewrite_log.py: line %d is not of the built-in layout" % (n + 1))
    addr, _, user, stamp, request, status, size, referer, agent, _ = m.groups()
    rt = "%d.%03d" % (n % 3, n % 1000)
    xff = ["-", "198.51.100.7", "198.51.100.7, 10.0.0.1", "2001:db8::1, 10.0.0.2, 10.0.0.3"][n % 4]
    head = '%s - %s [%s] "%s"' % (addr, user, stamp, request)
    tail = '"%s" "%s"' % (referer, agent)
    if layout == "combined":
        return "%s %s %s %s" % (head, status, size, tail)
    if layout == "main":
        return '%s %s %s %s "%s"' % (head, status, size, tail, xff)
    if layout == "main_request_time":
        return '%s %s %s %s %s "%s"' % (head, rt, status, size, tail, xff)
    if layout == "upstreaminfo":
        upstream = ["10.0.0.5:8080", "10.0.0.5:8080, 10.0.0.6:8080", "-", "10.0.0.5:8080 : 10.0.0.7:8080"][n % 4]
        lengths = ["612", "0, 612", "-", "0 : 612"][n % 4]
        times = ["0.004", "0.001, 0.003", "-", "0.002 : 0.001"][n % 4]
        codes = ["200", "502, 200", "-", "504 : 200"][n % 4]
        return "%s %s %s %s %d %s [default-web-80] [] %s %s %s %s %032x" % (
            head, status, size, tail, 300 + n % 700, rt, upstream, lengths, times, codes, n)
    if layout == "json":
        return ('{"time":"%s","remote_addr":"%s","request":"%s","status":%s,"bytes":%s,"referer":"%s",'
                '"agent":"%s","request_time":%s}' % (iso8601(stamp), addr, request, status, size, referer, agent, rt))
    if layout == "forwarded_port":
        return '%s %s - %s [%s] "%s" %s %s %s %d' % (xff, addr, user, stamp, request, status, size, tail,
                                                    1024 + n % 60000)
    if layout == "iso8601":
        return '%s [%s] "%s" %s %s %s' % (addr, iso8601(stamp), request, status, size, tail)
    if layout == "msec":
        return '%s %s "%s" %s %s %s' % (msec(stamp, n), addr, request, status, size, tail)
    sys.exit("rewrite_log.py: unknown layout " + layout)


def export_rows(path):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        rows = list(csv.reader(f))
    header = rows[0]
    drop = {header.index("message"), header.index("parsing_timestamp")}
    return [[c for i, c in enumerate(row) if i not in drop] for row in rows]


def compare(a, b):
    left, right = export_rows(a), export_rows(b)
    if len(left) != len(right):
        sys.exit("%s has %d rows, %s has %d" % (a, len(left), b, len(right)))
    for n, (x, y) in enumerate(zip(left, right)):
        if x != y:
            sys.exit("row %d differs:\n%s\n%s" % (n + 1, x, y))


def main():
    args = sys.argv[1:]
    out = sys.stdout.buffer
    if len(args) == 2 and args[0] == "generate":
        for line in generate(int(args[1])):
            out.write(line.encode() + b"\n")
    elif len(args) == 2 and args[0] == "format":
        out.write(LAYOUTS[args[1]].encode() + b"\n")
    elif len(args) == 1 and args[0] == "layouts":
        out.write("\n".join(LAYOUTS).encode() + b"\n")
    elif len(args) == 3 and args[0] == "compare":
        compare(args[1], args[2])
    elif len(args) == 2 and args[0] == "rewrite":
        for n, raw in enumerate(sys.stdin.buffer):
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            out.write(rewrite(args[1], line, n).encode("utf-8", "surrogateescape") + b"\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
