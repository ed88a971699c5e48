#!/usr/bin/env python3
"""Reads a page written by --report= (or the DOM a browser made of it).

  report_page.py figures FILE       prints the page's figures, one name=value a line
  report_page.py rows FILE SECTION  prints the rows of the table in the section of that
                                    id, one a line, its cells' texts tab-separated
  report_page.py safe FILE TITLE    checks that the page holds only its own markup:
                                    every element and attribute is one the program
                                    writes, no script, no URL in any src, href or CSS,
                                    and the document title is TITLE; prints each
                                    problem and fails when there is one
"""
import sys
from html.parser import HTMLParser

TAGS = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "section", "table", "thead",
        "tbody", "tr", "th", "td", "code", "span", "p", "br", "svg", "text", "line", "rect", "footer"}
ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "id", "class", "title", "width",
              "height", "viewbox", "role", "aria-label", "x", "y", "x1", "y1", "x2", "y2", "text-anchor"}
CSP = "default-src 'none'; style-src 'unsafe-inline'; img-src data:"


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems = []
        self.stack = []
        self.title = None
        self.in_title = False
        self.styles = []
        self.csp = None
        self.spans = {}
        self.span_id = None
        self.section = None
        self.rows = {}
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in TAGS:
            self.problems.append("foreign element <%s %s>" % (tag, attrs))
        for name, value in attrs:
            if name not in ATTRIBUTES:
                self.problems.append("foreign attribute %s=%r on <%s>" % (name, value, tag))
            if name in ("src", "href") and value and ("http:" in value or "https:" in value):
                self.problems.append("URL in %s: %s" % (name, value))
        if tag == "meta" and a.get("http-equiv") == "Content-Security-Policy":
            self.csp = a.get("content")
        if tag == "title" and self.stack and self.stack[-1] == "head" and self.title is None:
            self.in_title = True
            self.title = ""
        if tag == "style":
            self.styles.append("")
        if tag == "section":
            self.section = a.get("id")
        if tag == "span" and a.get("id"):
            self.span_id = a["id"]
            self.spans[self.span_id] = ""
        if tag == "tr" and self.stack and self.stack[-1] == "tbody":
            self.row = []
            self.rows.setdefault(self.section, []).append(self.row)
        if tag == "td" and self.row is not None:
            self.cell = {"text": "", "title": None}
            self.row.append(self.cell)
        if tag == "span" and self.cell is not None and a.get("title") is not None and self.cell["title"] is None:
            self.cell["title"] = a["title"]
        if tag not in ("meta", "br", "line") and not (tag == "rect" and False):
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if self.stack and self.stack[-1] == tag:
            self.stack.pop()

    def handle_endtag(self, tag):
        while self.stack:
            top = self.stack.pop()
            if top == tag:
                break
        if tag == "title":
            self.in_title = False
        if tag == "span":
            self.span_id = None
        if tag == "td":
            self.cell = None
        if tag == "tr":
            self.row = None
        if tag == "section":
            self.section = None

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        if self.stack and self.stack[-1] == "style":
            self.styles[-1] += data
        if self.span_id:
            self.spans[self.span_id] += data
        if self.cell is not None:
            self.cell["text"] += data


def read(path):
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    return page


def cell_text(cell):
    return cell["title"] if cell["title"] is not None else cell["text"]


def figures(page):
    for name in ("geladen", "gefiltert", "muster", "treffer"):
        print("%s=%s" % (name, page.spans.get(name, "")))
    rules = page.rows.get("regeln", [])
    print("regeln=%s" % "|".join(r[0]["text"] for r in rules))
    print("regeltreffer=%d" % sum(int(r[1]["text"]) for r in rules))
    top = page.rows.get("adressen", [])
    if top:
        print("top_adresse=%s %s" % (cell_text(top[0][1]), top[0][2]["text"]))
    print("title=%s" % page.title)


def safe(page, title):
    problems = list(page.problems)
    if page.csp != CSP:
        problems.append("Content-Security-Policy is %r" % page.csp)
    if len(page.styles) != 1:
        problems.append("%d style elements" % len(page.styles))
    for css in page.styles:
        for bad in ("http:", "https:", "url(", "@import"):
            if bad in css:
                problems.append("CSS holds %s" % bad)
    if page.title != title:
        problems.append("title is %r, not %r" % (page.title, title))
    for p in problems:
        print(p)
    return 1 if problems else 0


def rows(page, section):
    for row in page.rows.get(section, []):
        print("\t".join(cell_text(c).strip() for c in row))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "rows":
        rows(read(sys.argv[2]), sys.argv[3])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "figures":
        figures(read(sys.argv[2]))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "safe":
        return safe(read(sys.argv[2]), sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


sys.exit(main())
