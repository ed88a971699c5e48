#!/usr/bin/python3
"""Checks a quendril CSV export the way Timesketch's importer reads it.

usage: check_timesketch_csv.py CSV LOG [--tags TAGS] [--subset]
                               [--all-untagged | --all-tagged]

CSV is the exported file, LOG the access log it was made from, given by the
same path the program was given (it is the message column), with every line
exported in order (with --subset: some of its lines, in order). Each row is
compared field by field with the fields read independently from its log line.
TAGS holds lines "url_path<TAB>JSON list" giving the exact labels of some
entries; with --all-untagged every row must carry the empty tag list, with
--all-tagged none may.

The file is read twice: with the csv module (every row has the twelve fields
of its log line) and with pandas.read_csv as Timesketch does (comma separator,
header line; the columns message, datetime and timestamp_desc present; every
datetime parses with pandas.to_datetime; every tag cell in brackets is a JSON
list equal to the entry's labels).
"""

import argparse
import csv
import json
import re
import sys

HEADER = ("datetime,message,timestamp_desc,ip_address,method,url_path,status_code,"
          "bytes_sent,referrer,user_agent,parsing_timestamp,tag")
COLUMNS = HEADER.split(",")
LABELS = {
    "Long Payload", "Git Access", "Config Access", "WP Attack", "DB Tool Access",
    "Admin Access", "Path Traversal", "SQL Injection", "XSS Attempt", "Sensitive File",
    "Scanner/Bot", "Heavy Encoding", "Malformed Request", "Rare Method", "Blocked Access",
    "Rate Limited", "Failed Auth", "Shell Access", "API Error",
}
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
# Only lines of the plain layout are used here, so a regular expression reads
# them; a quote always ends a quoted field and an unclosed user agent runs to
# the end of the line.
LINE = re.compile(
    r'^([^ ]*) +[^ ]+ +[^ ]+ +\[(\d+)/(\w\w\w)/(\d+):(\d+):(\d+):(\d+)([^\]]*)\] +'
    r'"([^"]*)" +(\d+) +(\d+) +"([^"]*)" +"([^"]*)')
METHOD = re.compile(r"^[A-Za-z]{1,10}$")
PARSING_TIMESTAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
# The zone as nginx writes it; anything else stands as UTC.
ZONE = re.compile(r"^ ([+-])([01]\d|2[0-3])([0-5]\d)$")

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 20:
        print("FAIL: " + message, file=sys.stderr)


def expected_row(line, log_path):
    """The twelve fields (tag left out) that the entry of this line carries."""
    # The line break (and a carriage return before it) is not part of the
    # line's text.
    if line.endswith("\n"):
        line = line[:-1]
    if line.endswith("\r"):
        line = line[:-1]
    m = LINE.match(line)
    if not m:
        raise SystemExit("log line outside the plain layout: %r" % line)
    ip, day, mon, year, hour, minute, second, zone, request, status, size, referrer, agent = m.groups()
    # Without a space the method token runs into the closing quote.
    token = request.split(" ", 1)[0]
    if " " in request and METHOD.match(token):
        method = token[:9]
        rest = request[len(token):].lstrip(" \t")
        url = re.match(r"[^ ]*", rest).group(0)
    else:
        method = "ATYPICAL"
        url = request
    month = MONTHS.index(mon) + 1 if mon in MONTHS else 1
    z = ZONE.match(zone)
    offset = "%s%s:%s" % z.groups() if z else "+00:00"
    datetime = "%04d-%02d-%02dT%02d:%02d:%02d%s" % (
        int(year), month, int(day), int(hour), int(minute), int(second), offset)
    cut = lambda text, n: text.encode("utf-8", "surrogateescape")[:n].decode("utf-8", "surrogateescape")
    return [datetime, cut(log_path, 255), "NGINX Audit Log", cut(ip, 49), method, cut(url, 8191),
            str(int(status)), str(int(size)), cut(referrer, 127), cut(agent, 255)]


def parse_tag(cell, where):
    if not (cell.startswith("[") and cell.endswith("]")):
        fail("%s: tag cell %r is not a bracketed list" % (where, cell))
        return None
    try:
        tags = json.loads(cell)
    except ValueError as err:
        fail("%s: tag cell %r is no JSON list: %s" % (where, cell, err))
        return None
    if not isinstance(tags, list) or not all(isinstance(t, str) for t in tags):
        fail("%s: tag cell %r is not a list of texts" % (where, cell))
        return None
    return tags


def check_labels(tags, where):
    # The stored labels are cut at 63 characters, so the last may be cut too.
    for i, tag in enumerate(tags):
        if tag in LABELS:
            continue
        if i == len(tags) - 1 and len(",".join(tags)) == 63 and any(l.startswith(tag) for l in LABELS):
            continue
        fail("%s: %r is no annotation label" % (where, tag))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("csv_path")
    parser.add_argument("log_path")
    parser.add_argument("--tags")
    parser.add_argument("--all-untagged", action="store_true")
    parser.add_argument("--all-tagged", action="store_true")
    parser.add_argument("--subset", action="store_true")
    args = parser.parse_args()

    with open(args.log_path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        log_lines = f.readlines()
    known_tags = {}
    if args.tags:
        with open(args.tags, encoding="utf-8") as f:
            for line in f:
                url, tags = line.rstrip("\n").split("\t")
                known_tags[url] = json.loads(tags)

    raw = open(args.csv_path, "rb").read()
    if not raw.startswith((HEADER + "\n").encode()):
        fail("the file does not start with the header line")
    if b"\r\n" in raw or not raw.endswith(b"\n"):
        fail("lines must end in a single line feed")

    # The csv module: every row, every field.
    with open(args.csv_path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        rows = list(csv.reader(f))
    if rows[0] != COLUMNS:
        fail("header fields %r" % rows[0])
    rows = rows[1:]
    expected_rows = [expected_row(line, args.log_path) for line in log_lines]
    if not args.subset and len(rows) != len(log_lines):
        fail("%d rows for %d log lines" % (len(rows), len(log_lines)))
    tags_by_row = []
    seen_known = 0
    next_line = 0
    for n, row in enumerate(rows, start=2):
        where = "row on line %d" % n
        if len(row) != 12:
            fail("%s has %d fields: %r" % (where, len(row), row))
            tags_by_row.append(None)
            continue
        if args.subset:
            # A filtered export keeps the load order: find the row's line.
            while next_line < len(expected_rows) and expected_rows[next_line] != row[:10]:
                next_line += 1
            if next_line == len(expected_rows):
                fail("%s matches no later log line: %r" % (where, row))
                tags_by_row.append(None)
                continue
        elif next_line >= len(expected_rows):
            tags_by_row.append(None)
            continue
        expected = expected_rows[next_line]
        next_line += 1
        for column, got, want in zip(COLUMNS, row, expected):
            if got != want:
                fail("%s: %s is %r, expected %r" % (where, column, got, want))
        if not PARSING_TIMESTAMP.match(row[10]):
            fail("%s: parsing_timestamp %r" % (where, row[10]))
        tags = parse_tag(row[11], where)
        tags_by_row.append(tags)
        if tags is None:
            continue
        check_labels(tags, where)
        if args.all_untagged and tags != []:
            fail("%s: tags %r where none were expected" % (where, tags))
        if args.all_tagged and tags == []:
            fail("%s: no tags where labels were expected" % where)
        if row[5] in known_tags:
            seen_known += 1
            if tags != known_tags[row[5]]:
                fail("%s: tags %r, expected %r" % (where, tags, known_tags[row[5]]))
    if args.tags and not args.subset and seen_known != len(known_tags):
        fail("only %d of the %d entries with known labels were exported" % (seen_known, len(known_tags)))

    # pandas, as the importer reads the file.
    import pandas
    frame = pandas.read_csv(args.csv_path, sep=",", encoding="utf-8", encoding_errors="surrogateescape")
    for column in ("message", "datetime", "timestamp_desc"):
        if column not in frame.columns:
            fail("pandas finds no column %s" % column)
    if len(frame) != len(rows):
        fail("pandas reads %d rows, the csv module %d" % (len(frame), len(rows)))
    try:
        # As the importer reads the column: every time lands in UTC, moved
        # back by the offset its line was written with.
        times = pandas.to_datetime(frame["datetime"], errors="raise", utc=True)
        if times.isna().any():
            fail("pandas.to_datetime leaves %d datetimes empty" % times.isna().sum())
        for n, (cell, when) in enumerate(zip(frame["datetime"], times), start=2):
            clock = pandas.Timestamp(cell[:19], tz="UTC")
            sign, hours, minutes = cell[19], int(cell[20:22]), int(cell[23:25])
            shift = pandas.Timedelta(hours=hours, minutes=minutes)
            if when != (clock - shift if sign == "+" else clock + shift):
                fail("pandas reads the datetime on line %d (%s) as %s" % (n, cell, when))
    except (ValueError, TypeError) as err:
        fail("pandas.to_datetime fails: %s" % err)
    for n, (cell, tags) in enumerate(zip(frame["tag"], tags_by_row), start=2):
        if not isinstance(cell, str):
            fail("pandas reads the tag on line %d as %r" % (n, cell))
            continue
        if cell.startswith("[") and cell.endswith("]") and tags is not None and json.loads(cell) != tags:
            fail("pandas reads the tag on line %d as %r" % (n, cell))

    if failures:
        print("%d failures in %s" % (len(failures), args.csv_path), file=sys.stderr)
        return 1
    print("OK: %d rows" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
