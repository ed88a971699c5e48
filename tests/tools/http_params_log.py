#!/usr/bin/env python3
"""Writes the labelled parameter values of tests/fixtures/http_params as log
lines, the way clients send them and nginx logs them.

  http_params_log.py PAYLOADS.csv OUTDIR

writes OUTDIR/<category>-encoded.log and OUTDIR/<category>-raw.log for each
category of the file (norm, sqli, xss, path-traversal, cmdi), one line per
value, in the file's order:

  encoded: GET /search?q=<value> with the value form-encoded (as a browser
           submits a form: every byte but letters, digits and -._~ as %XX,
           a blank as +)
  raw:     the value as a hand-written client (curl, a script) sends it: only
           what cannot stand in a request line is encoded (a blank as %20, #
           as %23, bytes outside printable ASCII as %XX); quotes, <, >, ' and
           backslashes go as they are, and nginx then logs " and \\ as \\x22
           and \\x5C.
"""
import csv
import os
import sys
import urllib.parse

PREFIX = '192.0.2.10 - - [17/May/2015:10:05:03 +0000] "GET /search?q='
SUFFIX = ' HTTP/1.1" 200 512 "-" "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0"\n'


def encoded(value):
    return urllib.parse.quote_plus(value, safe="")


def raw(value):
    out = []
    for byte in value.encode("utf-8"):
        c = chr(byte)
        if c == " ":
            out.append("%20")
        elif c == "#":
            out.append("%23")
        elif byte < 0x21 or byte > 0x7E:
            out.append("%%%02X" % byte)
        elif c == '"':
            out.append("\\x22")
        elif c == "\\":
            out.append("\\x5C")
        else:
            out.append(c)
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    files = {}
    with open(source, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            category = row["attack_type"]
            for style, write in (("encoded", encoded), ("raw", raw)):
                key = (category, style)
                if key not in files:
                    files[key] = open(os.path.join(outdir, "%s-%s.log" % key), "w", encoding="ascii")
                files[key].write(PREFIX + write(row["payload"]) + SUFFIX)
    for f in files.values():
        f.close()


if __name__ == "__main__":
    main()
