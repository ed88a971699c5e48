#!/usr/bin/env python3
"""Hostile client values written into access logs as nginx writes them.

  client_values.py formats                 the names of the text formats
  client_values.py format NAME             the --log-format value of NAME
  client_values.py write NAME LOG EXPECT   writes the log, and the fields an
                                           independent reading of each line
                                           gives, one JSON list per line
  client_values.py check EXPECT CSV        compares those with an export

Every value a client controls ($remote_user, $http_referer,
$http_user_agent, $http_x_forwarded_for) is set at once to one of the values
below, escaped as nginx escapes it (escape=default: a quote, a backslash
and every byte outside 0x20-0x7E as \\xHH; escape=json: a quote and a
backslash with a backslash before them, control bytes as \\uXXXX)."""

import csv
import ipaddress
import json
import sys

FORMATS = {
    "main": ("default", '$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent '
             '"$http_referer" "$http_user_agent" "$http_x_forwarded_for"'),
    "combined": ("default", '$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent '
                 '"$http_referer" "$http_user_agent"'),
    "upstreaminfo": ("default", '$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent '
                     '"$http_referer" "$http_user_agent" $request_length $request_time [$proxy_upstream_name] '
                     '[$proxy_alternative_upstream_name] $upstream_addr $upstream_response_length '
                     '$upstream_response_time $upstream_status $req_id'),
    # The header first and unquoted, as some proxies log it.
    "forwarded_first": ("default", '$http_x_forwarded_for - $remote_user [$time_local] "$request" $status '
                        '$body_bytes_sent "$http_referer" "$http_user_agent"'),
    # JSON escaping in a layout that is no JSON object.
    "json_escaped": ("json", '$remote_addr "$remote_user" [$time_iso8601] "$request" $status $body_bytes_sent '
                     '"$http_referer" "$http_user_agent" $http_x_forwarded_for'),
}

VALUES = [
    "",
    "a,b, c",
    " a b ",
    "x [y",
    "[31/Aug/2025:00:11:42 +0000] ] [",
    'say "hi" " "',
    "\\x22",
    "\u202e\u2066evil\u2069 \u200f",
    "9.9.9.9,8.8.8.8",
    "[2001:db8::7]:443, 10.0.0.1",
    " 203.0.113.9 , unknown",
    "A" * 10240,
]


def escape_default(value):
    out = []
    for b in value.encode("utf-8"):
        if b in (0x22, 0x5C) or b < 0x20 or b > 0x7E:
            out.append("\\x%02X" % b)
        else:
            out.append(chr(b))
    return "".join(out)


def escape_json(value):
    out = []
    for c in value:
        if c in '"\\':
            out.append("\\" + c)
        elif ord(c) < 0x20:
            out.append("\\u%04x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def forwarded_address(logged):
    """The address a reader takes from a logged forwarded header, or "-"."""
    item = logged.split(",")[0].strip()
    if item.startswith("["):
        close = item.find("]")
        rest = item[close + 1:] if close >= 0 else None
        if close < 0 or (rest and not (rest[0] == ":" and rest[1:].isdigit())):
            return "-"
        item = item[1:close]
    elif item.count(":") == 1:
        item, port = item.split(":")
        if not port.isdigit():
            return "-"
    try:
        ipaddress.ip_address(item)
        return item
    except ValueError:
        return "-"


def line_of(name, n, value):
    escape, _ = FORMATS[name]
    v = escape_default(value) if escape == "default" else escape_json(value)
    addr = "192.0.2.%d" % (n % 250 + 1)
    second = n % 60
    local = "31/Aug/2025:00:11:%02d +0000" % second
    request = "GET /p%d HTTP/1.1" % n
    status, size = 200 + n % 300, n
    if name == "main":
        line = '%s - %s [%s] "%s" %d %d "%s" "%s" "%s"' % (addr, v, local, request, status, size, v, v, v)
    elif name == "combined":
        line = '%s - %s [%s] "%s" %d %d "%s" "%s"' % (addr, v, local, request, status, size, v, v)
    elif name == "upstreaminfo":
        line = ('%s - %s [%s] "%s" %d %d "%s" "%s" 512 0.004 [default-web-80] [] 10.0.0.1:80, 10.0.0.2:80 '
                '0, 612 0.001, 0.003 502, %d 5d41402abc4b2a76b9719d911017c592'
                % (addr, v, local, request, status, size, v, v, status))
    elif name == "forwarded_first":
        line = '%s - %s [%s] "%s" %d %d "%s" "%s"' % (v, v, local, request, status, size, v, v)
        addr = forwarded_address(v)
    else:
        iso = "2025-08-31T00:11:%02d+00:00" % second
        line = '%s "%s" [%s] "%s" %d %d "%s" "%s" %s' % (addr, v, iso, request, status, size, v, v, v)
    fields = [addr, "GET", "/p%d" % n, str(status), str(size), v[:127], v[:255]]
    return line, fields


def write(name, log_path, expect_path, rounds=40):
    with open(log_path, "wb") as log, open(expect_path, "w", encoding="utf-8") as expect:
        n = 0
        for _ in range(rounds):
            for value in VALUES:
                line, fields = line_of(name, n, value)
                log.write(line.encode("utf-8") + b"\n")
                expect.write(json.dumps(fields) + "\n")
                n += 1


def check(expect_path, csv_path):
    with open(expect_path, encoding="utf-8") as f:
        expected = [json.loads(line) for line in f]
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header = rows[0]
    columns = [header.index(c) for c in
               ("ip_address", "method", "url_path", "status_code", "bytes_sent", "referrer", "user_agent")]
    got = [[row[i] for i in columns] for row in rows[1:]]
    if len(got) != len(expected):
        sys.exit("%s has %d rows, %d expected" % (csv_path, len(got), len(expected)))
    for n, (want, have) in enumerate(zip(expected, got)):
        if want != have:
            sys.exit("row %d differs:\n%r\n%r" % (n + 1, want, have))


def main():
    args = sys.argv[1:]
    if args == ["formats"]:
        print("\n".join(FORMATS))
    elif len(args) == 2 and args[0] == "format":
        escape, text = FORMATS[args[1]]
        print(text if escape == "default" else "escape=%s %s" % (escape, text))
    elif len(args) == 4 and args[0] == "write":
        write(args[1], args[2], args[3])
    elif len(args) == 3 and args[0] == "check":
        check(args[1], args[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
