#!/usr/bin/env python3
"""Writes a day of nginx "main" log lines with planted attackers, and what
--attackers and the report must say about them.

  plant_attacks.py DIR [COUNT]

writes into DIR:
  day.log          the log: benign users and crawlers all day, a 5xx outage,
                   and the planted sources (an Nmap-like scan, a sqlmap-like
                   run with some 2xx answers, a wp-login brute force, a
                   traversal run, three small .env probes that tie)
  attackers.txt    the section "TOP COUNT ANGREIFER" of --attackers=COUNT,
                   byte for byte (COUNT defaults to 20)
  successes.txt    the section "Erfolgreich beantwortet" of --attackers=COUNT
  attackers.tsv    per attacker in rank order: address, flagged, requests,
                   sessions, 2xx, 3xx, 4xx, 5xx, bytes on 2xx
  successes.tsv    per group in order: rule, path, requests, bytes, variants,
                   addresses
  planted.txt      the planted addresses, one a line
  answered_4xx.tsv rule and path of flagged requests answered only 4xx, which
                   the possibly successful list must not hold

The expected values are computed here from the lines written, with the
labelling rules as the help's annotation list describes them; the benign
traffic is checked to draw no label. The seed is fixed, so every run writes
the same files.
"""
import os
import random
import sys
from collections import OrderedDict

SEED = 24
DAY = (2026, 3, 14)
ZONE = "+0100"
ZONE_SECONDS = 3600
GAP = 30 * 60
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

# The rules in the order they are tried, as (label, test of the entry).
def contains(text, *patterns):
    folded = text[:511].lower()
    return any(p.lower()[:255] in folded for p in patterns)


RULES = [
    ("Long Payload", lambda e: len(e["path"]) > 256),
    ("Git Access", lambda e: contains(e["path"], ".git/", "/.git")),
    ("Config Access", lambda e: contains(e["path"], ".env", ".config", "config.php")),
    ("WP Attack", lambda e: contains(e["path"], "wp-admin", "wp-login", "wp-config")),
    ("DB Tool Access", lambda e: contains(e["path"], "phpmyadmin", "phpMyAdmin", "adminer")),
    ("Admin Access", lambda e: contains(e["path"], "/admin", "/manager", "/console")),
    ("Path Traversal", lambda e: contains(e["path"], "../", "..\\", "%2e%2e%2f", "%2e%2e%5c")),
    ("SQL Injection", lambda e: contains(e["path"], "select%20", "union%20", "insert%20", "delete%20", "drop%20",
                                         "' or ", "' and ", "1=1", "1' or '1'='1")),
    ("XSS Attempt", lambda e: contains(e["path"], "<script", "%3cscript", "javascript:", "onerror=", "onload=",
                                       "alert(")),
    ("Sensitive File", lambda e: contains(e["path"], ".bak", ".old", ".backup", ".sql", ".log", ".key", ".pem")),
    ("Scanner/Bot", lambda e: contains(e["agent"], "nmap", "sqlmap", "nikto", "dirb", "gobuster", "whatweb",
                                       "masscan", "python-requests", "curl/", "wget/")),
    ("Heavy Encoding", lambda e: e["path"].count("%") > 10),
    ("Malformed Request", lambda e: e["method"] == "ATYPICAL"),
    ("Rare Method", lambda e: e["method"] in ("PROPFIND", "MKCOL", "COPY", "MOVE", "LOCK")),
    ("Blocked Access", lambda e: e["status"] == 403 and contains(e["path"], "admin", ".git", ".env")),
    ("Rate Limited", lambda e: e["status"] == 429),
    ("Failed Auth", lambda e: contains(e["path"], "login", "signin", "auth") and e["status"] in (401, 403)),
    ("Shell Access", lambda e: contains(e["path"], ".php?", "shell", "backdoor", "cmd=", "exec=", "system=")),
    ("API Error", lambda e: contains(e["path"], "/api/") and 400 <= e["status"] <= 499),
]


def labels_of(e):
    return [i for i, (_, test) in enumerate(RULES) if test(e)]


class Log:
    def __init__(self):
        self.entries = []

    def add(self, second, address, method, path, status, size, agent, referrer="-"):
        self.entries.append({"second": second, "address": address, "method": method, "path": path,
                             "status": status, "bytes": size, "agent": agent, "referrer": referrer})

    def lines(self):
        for e in sorted(self.entries, key=lambda x: x["second"]):
            s = e["second"]
            yield '%s - - [%02d/%s/%04d:%02d:%02d:%02d %s] "%s %s HTTP/1.1" %d %d "%s" "%s"\n' % (
                e["address"], DAY[2], MONTHS[DAY[1] - 1], DAY[0], s // 3600, s // 60 % 60, s % 60, ZONE,
                e["method"], e["path"], e["status"], e["bytes"], e["referrer"], e["agent"])


BROWSERS = [
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_3) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.3 Safari/605.1.15",
    "Mozilla/5.0 (X11; Linux x86_64; rv:123.0) Gecko/20100101 Firefox/123.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
]
CRAWLERS = [
    ("66.249.66.%d", "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"),
    ("40.77.167.%d", "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"),
    ("5.255.231.%d", "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)"),
    ("17.241.75.%d", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (Applebot/0.1)"),
]
PAGES = ["/", "/index.html", "/products/%d", "/blog/post-%d", "/static/css/site.css", "/static/js/app.js",
         "/images/photo-%d.jpg", "/about", "/contact", "/news/%d", "/search?q=shoes+%d", "/robots.txt",
         "/sitemap.xml", "/favicon.ico"]
OUTAGE = (13 * 3600, 13 * 3600 + 40 * 60)


def page(rng):
    p = rng.choice(PAGES)
    return p % rng.randint(1, 400) if "%d" in p else p


def benign(log, rng):
    # Users from many addresses, and crawlers that outnumber every attacker.
    for _ in range(9000):
        s = rng.randint(0, 86399)
        address = "10.%d.%d.%d" % (rng.randint(0, 3), rng.randint(0, 255), rng.randint(1, 254))
        status = rng.choice([200] * 12 + [304, 304, 404])
        if OUTAGE[0] <= s < OUTAGE[1]:
            status = rng.choice([502, 503, 504])
        log.add(s, address, rng.choice(["GET"] * 9 + ["HEAD"]), page(rng), status,
                rng.randint(200, 90000) if status == 200 else 0, rng.choice(BROWSERS),
                "https://example.org/")
    for n, (net, agent) in enumerate(CRAWLERS):
        for _ in range(1500 - 250 * n):
            s = rng.randint(0, 86399)
            status = rng.choice([200] * 9 + [301])
            if OUTAGE[0] <= s < OUTAGE[1]:
                status = 503
            log.add(s, net % rng.randint(1, 3), "GET", page(rng), status,
                    rng.randint(500, 40000) if status == 200 else 0, agent)


def nmap_scan(log, rng):
    agent = "Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html)"
    probes = ["/", "/nmaplowercheck1773481200", "/HNAP1", "/evox/about", "/sdk", "/.git/HEAD",
              "/robots.txt", "/favicon.ico", "/NmapUpperCheck1773481200", "/Nmap/folder/check1773481200"]
    start = 3 * 3600 + 17 * 60
    for i in range(300):
        p = probes[i % len(probes)]
        status = 200 if p in ("/", "/robots.txt") else 404
        if p == "/.git/HEAD":
            status = 403
        log.add(start + i // 2, "203.0.113.10", "GET", p, status, 612 if status == 200 else 0, agent)


def sqlmap_run(log, rng):
    agent = "sqlmap/1.8.2#stable (https://sqlmap.org)"
    payloads = ["1%20union%20select%20null--", "1%20union%20select%20null,null--", "1'%20and%201=1--",
                "1%20and%201=1", "1%20union%20select%20table_name%20from%20information_schema.tables--",
                "1);drop%20table%20users--"]
    # Two bursts, 45 minutes apart: two sessions.
    for burst, start in enumerate((9 * 3600, 10 * 3600 + 20 * 60)):
        for i in range(400):
            q = "id=%s&r=%d" % (payloads[i % len(payloads)], burst * 1000 + i)
            status = 500 if i % 3 == 0 else 404
            size = 0
            if i % 21 == 5:
                status, size = 200, 5120 + i
            log.add(start + i * 4, "198.51.100.23", "GET", "/item.php?" + q, status, size, agent)


def wp_brute_force(log, rng):
    agents = BROWSERS[:3]
    # Three rounds an hour apart; the login page answers 200 to a wrong
    # password and 302 to the right one.
    for r, start in enumerate((1 * 3600, 2 * 3600 + 5 * 60, 4 * 3600)):
        for i in range(200):
            status, size = (302, 0) if (r == 2 and i == 199) else (200, 4310)
            log.add(start + i * 3, "192.0.2.44", "POST", "/wp-login.php", status, size, agents[i % 3],
                    "https://example.org/wp-login.php")


def traversal(log, rng):
    agent = "curl/8.5.0"
    files = ["etc/passwd", "etc/shadow", "etc/hosts", "proc/self/environ"]
    start = 16 * 3600
    for i in range(600):
        depth = 2 + i % 6
        target = "/download?file=" + "../" * depth + files[i % len(files)]
        status, size = rng.choice([(400, 0), (404, 0), (404, 0), (403, 0)])
        if i in (17, 250, 251):
            status, size = 200, 1843
        log.add(start + i, "203.0.113.77", "GET", target, status, size, agent)


def env_probes(log, rng):
    # Three sources with five flagged requests each: 192.0.2.201 made more
    # requests than the others, 192.0.2.200 came before 192.0.2.202.
    for n, address in enumerate(("192.0.2.200", "192.0.2.201", "192.0.2.202")):
        start = 20 * 3600 + n * 600
        for i in range(5):
            log.add(start + i * 7, address, "GET", "/.env", 404, 0, "Mozilla/5.0")
        if address == "192.0.2.201":
            for i in range(6):
                log.add(start + 100 + i, address, "GET", "/about", 200, 1200, "Mozilla/5.0")


PLANTED = ["203.0.113.10", "198.51.100.23", "192.0.2.44", "203.0.113.77", "192.0.2.200", "192.0.2.201",
           "192.0.2.202"]


def clock_text(second):
    return "%04d-%02d-%02d %02d:%02d:%02d +01:00" % (DAY[0], DAY[1], DAY[2], second // 3600, second // 60 % 60,
                                                     second % 60)


def expected(entries, count):
    rows = OrderedDict()
    for e in entries:
        e["rules"] = labels_of(e)
        if e["address"] not in PLANTED and e["rules"]:
            raise SystemExit("benign line draws a label: %r" % e)
        r = rows.setdefault(e["address"], {"requests": 0, "flagged": []})
        r["requests"] += 1
        if e["rules"]:
            r["flagged"].append(e)
    attackers = [(a, r) for a, r in rows.items() if r["flagged"]]
    order = {a: i for i, a in enumerate(rows)}
    attackers.sort(key=lambda x: (-len(x[1]["flagged"]), -x[1]["requests"], order[x[0]]))

    def classes(flagged):
        c = [0, 0, 0, 0]
        for e in flagged:
            if 200 <= e["status"] <= 599:
                c[e["status"] // 100 - 2] += 1
        return c

    def ranked(keys):
        counts = OrderedDict()
        for k in keys:
            counts[k] = counts.get(k, 0) + 1
        return sorted(counts.items(), key=lambda kv: -kv[1])  # stable: ties by first appearance

    text = ["", "TOP %d ANGREIFER (Adressen mit verdächtigen Anfragen)" % count,
            "Rang | IP-Adresse       | verdächtig | Anfragen | Sitzungen | 2xx    | 3xx    | 4xx    | 5xx    | Bytes 2xx",
            "-----|------------------|------------|----------|-----------|--------|--------|--------|--------|----------"]
    tsv = []
    for rank, (address, r) in enumerate(attackers[:count], 1):
        f = r["flagged"]
        seconds = sorted(e["second"] for e in f)
        sessions = 1 + sum(1 for a, b in zip(seconds, seconds[1:]) if b - a > GAP)
        c = classes(f)
        b2 = sum(e["bytes"] for e in f if 200 <= e["status"] <= 299)
        text.append("%-4d | %-16s | %-10d | %-8d | %-9d | %-6d | %-6d | %-6d | %-6d | %d" % (
            rank, address, len(f), r["requests"], sessions, c[0], c[1], c[2], c[3], b2))
        per_rule = [0] * len(RULES)
        for e in f:
            for i in e["rules"]:
                per_rule[i] += 1
        text.append("     Regeln: " + ", ".join("%s %d" % (RULES[i][0], n) for i, n in enumerate(per_rule) if n))
        text.append("     Verdächtig von %s bis %s" % (clock_text(seconds[0]), clock_text(seconds[-1])))
        paths = ranked(e["path"].split("?")[0] for e in f)[:3]
        text.append("     Pfade: " + ", ".join("%s (%d)" % kv for kv in paths))
        agents = ranked(e["agent"] for e in f)
        text.append("     User Agents: %d, häufigster: %s (%d)" % (len(agents), agents[0][0], agents[0][1]))
        tsv.append("\t".join(str(x) for x in [address, len(f), r["requests"], sessions] + c + [b2]))
    text.append("")
    text.append("Insgesamt %d Adressen mit verdächtigen Anfragen; eine Sitzung endet nach 30 Minuten ohne "
                "verdächtige Anfrage." % len(attackers))

    groups = OrderedDict()
    answered = OrderedDict()
    successful = 0
    for e in entries:
        for i in e["rules"]:
            key = (i, e["path"].split("?")[0])
            answered.setdefault(key, set()).add(e["status"] // 100)
        if not 200 <= e["status"] <= 299 or not e["rules"]:
            continue
        successful += 1
        for i in e["rules"]:
            g = groups.setdefault((i, e["path"].split("?")[0]), {"requests": 0, "bytes": 0, "variants": OrderedDict(),
                                                                 "addresses": OrderedDict()})
            g["requests"] += 1
            g["bytes"] += e["bytes"]
            g["variants"][e["path"]] = 1
            g["addresses"][e["address"]] = 1
    ordered = sorted(groups.items(), key=lambda kv: -kv[1]["requests"])
    stext = ["", "Erfolgreich beantwortet",
             "Verdächtige Anfragen mit einer 2xx-Antwort, nach Regel und Pfad ohne Abfrage:",
             "Nr.  | Regel              | Anfragen | Bytes      | Adressen | Pfad",
             "-----|--------------------|----------|------------|----------|-----"]
    stsv = []
    for n, ((rule, path), g) in enumerate(ordered[:count], 1):
        addresses = list(g["addresses"])
        stext.append("%-4d | %-18s | %-8d | %-10d | %-8d | %s" % (n, RULES[rule][0], g["requests"], g["bytes"],
                                                                 len(addresses), path))
        shown = ", ".join(addresses[:3]) + (", …" if len(addresses) > 3 else "")
        stext.append("     Varianten: %d, z. B. %s" % (len(g["variants"]), next(iter(g["variants"]))))
        stext.append("     Adressen: %s" % shown)
        stsv.append("\t".join(str(x) for x in [RULES[rule][0], path, g["requests"], g["bytes"], len(g["variants"]),
                                                len(addresses)]))
    stext.append("")
    stext.append("Insgesamt %d Gruppen; %d verdächtige Anfragen wurden mit 2xx beantwortet." % (len(groups),
                                                                                              successful))
    only_4xx = ["%s\t%s" % (RULES[rule][0], path) for (rule, path), kinds in answered.items() if kinds == {4}]
    return text, tsv, stext, stsv, only_4xx


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 20
    rng = random.Random(SEED)
    log = Log()
    benign(log, rng)
    nmap_scan(log, rng)
    sqlmap_run(log, rng)
    wp_brute_force(log, rng)
    traversal(log, rng)
    env_probes(log, rng)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "day.log"), "w") as f:
        f.writelines(log.lines())
    entries = sorted(log.entries, key=lambda x: x["second"])
    text, tsv, stext, stsv, only_4xx = expected(entries, count)
    for name, lines in (("attackers.txt", text), ("attackers.tsv", tsv), ("successes.txt", stext),
                        ("successes.tsv", stsv), ("planted.txt", PLANTED), ("answered_4xx.tsv", only_4xx)):
        with open(os.path.join(out, name), "w") as f:
            f.write("".join(line + "\n" for line in lines))
    return 0


sys.exit(main())
