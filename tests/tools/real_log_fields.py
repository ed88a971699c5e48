#!/usr/bin/python3
"""Reads the real logs of tests/fixtures/real on its own and checks an export.

usage: real_log_fields.py FORMAT[,FORMAT...] LOG [CSV]

Each line of LOG is read with the first of the named formats that fits it:
a regular expression written by hand from the log_format of the pair's
configuration, or, for escape=json formats, the JSON object with the keys
that format writes. Without CSV the fields are printed, one line each; with
CSV (a -e export of LOG) every row is compared with its line and each
difference is printed; the exit status is 1 when any is found.

The fields are those an entry keeps, in the export's columns: datetime,
ip_address, method, url_path, status_code, bytes_sent, referrer and
user_agent, cut to their widths; the datetime is the clock time as written
with the offset as written. The request is split as the built-in
format splits it: a first word of at most ten ASCII letters is the method
(its first nine kept) and the path runs to the next blank; any other request
is ATYPICAL with the whole request text as path.
"""

import csv
import json
import re
import sys

MONTHS = {m: i + 1 for i, m in enumerate(
    ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"])}

# The start every text format shares: $remote_addr - $remote_user [$time_local] "$request"
HEAD = r'(?P<addr>\S+) - (?P<user>.*?) \[(?P<time_local>[^\]]*)\] "(?P<request>[^"]*)" '
TAIL = r'(?P<status>\d+|-) (?P<bytes>\d+|-) "(?P<referrer>[^"]*)" "(?P<agent>[^"]*)"'

TEXT_FORMATS = {
    # nginx's predefined format
    "combined": HEAD + TAIL + "$",
    # the main of nginx's packages and the docker image
    "main": HEAD + TAIL + r' "(?P<xff>[^"]*)"$',
    # ISUCON9's with_time: combined and $request_time
    "with_time": HEAD + TAIL + r" (?P<request_time>[0-9.]+)$",
    # ingress-nginx's upstreaminfo: combined, $request_length $request_time
    # [$proxy_upstream_name] [$proxy_alternative_upstream_name]
    # $upstream_addr $upstream_response_length $upstream_response_time
    # $upstream_status $req_id
    "upstreaminfo": HEAD + TAIL + r" (?P<request_length>\d+) (?P<request_time>[0-9.]+)"
    r" \[(?P<upstream>[^\]]*)\] \[(?P<alternative>[^\]]*)\] (?P<upstream_addr>\S+(?:, \S+)*)"
    r" (?P<upstream_length>\S+(?:, \S+)*) (?P<upstream_time>\S+(?:, \S+)*)"
    r" (?P<upstream_status>\S+(?:, \S+)*) (?P<req_id>[0-9a-f]{32})$",
}

# escape=json formats: the key of each field, as the log_format writes it.
ALP_KEYS = {"time_iso8601": "time", "addr": "host", "method": "method", "uri": "uri", "status": "status",
            "bytes": "body_bytes", "referrer": "referer", "agent": "ua"}
JSON_FORMATS = {
    "alp_json": ALP_KEYS,
    "alp_json_user_agent": dict(ALP_KEYS, agent="user_agent"),
}

WIDTH = {"addr": 49, "method": 9, "path": 8191, "referrer": 127, "agent": 255}


def split_request(request):
    word = request.split(" ", 1)[0]
    if word and len(word) <= 10 and re.fullmatch(r"[A-Za-z]+", word):
        rest = request[len(word):].lstrip(" ")
        return word[:9], rest.split(" ", 1)[0]
    return "ATYPICAL", request


def number(text):
    digits = re.match(r"\d*", str(text)).group(0)
    return int(digits) if digits else 0


def datetime_of(fields):
    # The clock time as written, with the offset it was written with.
    if "time_local" in fields:
        m = re.fullmatch(r"(\d\d)/(\w{3})/(\d{4}):(\d\d):(\d\d):(\d\d) ([+-]\d\d)(\d\d)", fields["time_local"])
        day, month, year, hh, mm, ss, zone_h, zone_m = m.groups()
        return "%s-%02d-%sT%s:%s:%s%s:%s" % (year, MONTHS[month], day, hh, mm, ss, zone_h, zone_m)
    m = re.fullmatch(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)([+-]\d\d:\d\d|Z)", fields["time_iso8601"])
    return m.group(1) + ("+00:00" if m.group(2) == "Z" else m.group(2))


def read_line(line, formats):
    for name in formats:
        if name in TEXT_FORMATS:
            m = re.match(TEXT_FORMATS[name], line)
            if not m:
                continue
            fields = m.groupdict()
            method, path = split_request(fields["request"])
        else:
            try:
                obj = json.loads(line)
            except ValueError:
                continue
            keys = JSON_FORMATS[name]
            if not isinstance(obj, dict) or any(k not in obj for k in keys.values()):
                continue
            fields = {field: str(obj[key]) for field, key in keys.items()}
            method, path = fields["method"], fields["uri"]
        return [
            datetime_of(fields),
            fields["addr"][:WIDTH["addr"]],
            method[:WIDTH["method"]],
            path[:WIDTH["path"]],
            str(number(fields["status"])),
            str(number(fields["bytes"])),
            fields["referrer"][:WIDTH["referrer"]],
            fields["agent"][:WIDTH["agent"]],
        ]
    return None


def main():
    formats = sys.argv[1].split(",")
    with open(sys.argv[2], encoding="utf-8", errors="surrogateescape", newline="\n") as f:
        lines = [l.rstrip("\n") for l in f]
    expected = []
    for number_, line in enumerate(lines, 1):
        fields = read_line(line, formats)
        if fields is None:
            sys.exit("%s:%d: no format reads this line" % (sys.argv[2], number_))
        expected.append(fields)
    if len(sys.argv) < 4:
        for fields in expected:
            print("\t".join(fields))
        return
    with open(sys.argv[3], encoding="utf-8", errors="surrogateescape", newline="") as f:
        rows = list(csv.reader(f))[1:]
    differences = 0
    if len(rows) != len(expected):
        print("%d rows for %d lines" % (len(rows), len(expected)))
        differences += 1
    columns = ["datetime", "ip_address", "method", "url_path", "status_code", "bytes_sent", "referrer",
               "user_agent"]
    for number_, (row, fields) in enumerate(zip(rows, expected), 1):
        got = [row[0]] + row[3:10]
        for column, want, have in zip(columns, fields, got):
            if want != have:
                print("line %d %s: expected %r, exported %r" % (number_, column, want, have))
                differences += 1
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
