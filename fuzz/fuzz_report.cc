// Arbitrary log text through the HTML report. The lines that parse are
// loaded into the report's sink, the page is rendered, and the page must
// hold only the markup the program writes: every tag and attribute one of
// its own, every attribute value quoted and free of markup characters, and
// the whole valid UTF-8 without control bytes but the line break. Whatever
// a line holds, it can only ever be text on the page.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "input/format/line_parser.h"
#include "input/read/log_loader.h"
#include "input/store/entry_store.h"
#include "report/html_page.h"
#include "report/report_sink.h"
#include "run_as_program.h"

namespace {

const std::set<std::string> TAGS = {"!DOCTYPE", "html", "head", "meta", "title", "style", "body", "h1",
                                    "h2", "section", "table", "thead", "tbody", "tr", "th", "td", "code",
                                    "span", "p", "br", "svg", "text", "line", "rect", "footer", "div", "h3"};
const std::set<std::string> ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "id",
                                          "class", "title", "width", "height", "viewBox", "role",
                                          "aria-label", "x", "y", "x1", "y1", "x2", "y2", "text-anchor"};

bool
is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '!';
}

// Walks the page's tags; fails the input at the first one that is not the
// program's own.
void
check_markup(const std::string &page)
{
    size_t i = 0;
    while ((i = page.find('<', i)) != std::string::npos) {
        size_t p = i + 1;
        if (p < page.size() && page[p] == '/')
            p++;
        size_t name_start = p;
        while (p < page.size() && is_name_char(page[p]))
            p++;
        if (TAGS.count(page.substr(name_start, p - name_start)) == 0)
            fuzz_fail("the page holds a tag that is not the program's");
        for (;;) {
            while (p < page.size() && page[p] == ' ')
                p++;
            if (p >= page.size())
                fuzz_fail("a tag of the page is not closed");
            if (page[p] == '>' || (page[p] == '/' && p + 1 < page.size() && page[p + 1] == '>'))
                break;
            size_t attr_start = p;
            while (p < page.size() && is_name_char(page[p]))
                p++;
            std::string attr = page.substr(attr_start, p - attr_start);
            if (attr == "html" && page.compare(name_start, 8, "!DOCTYPE") == 0)
                continue;
            if (attr.empty() || ATTRIBUTES.count(attr) == 0)
                fuzz_fail("the page holds an attribute that is not the program's");
            if (p + 1 >= page.size() || page[p] != '=' || page[p + 1] != '"')
                fuzz_fail("an attribute value of the page is not quoted");
            size_t close = page.find('"', p + 2);
            if (close == std::string::npos)
                fuzz_fail("an attribute value of the page does not end");
            std::string value = page.substr(p + 2, close - p - 2);
            if (value.find_first_of("<>") != std::string::npos)
                fuzz_fail("an attribute value of the page holds markup");
            p = close + 1;
        }
        i = p;
    }
}

void
check_text(const std::string &page)
{
    for (size_t i = 0; i < page.size(); i++) {
        unsigned char c = static_cast<unsigned char>(page[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            fuzz_fail("the page holds a control byte");
        if (c < 0x80)
            continue;
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > page.size())
            fuzz_fail("the page is not valid UTF-8");
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(page[i + k]) & 0xC0) != 0x80)
                fuzz_fail("the page is not valid UTF-8");
        i += n - 1;
    }
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_run_as_program();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    static std::string path;
    if (!ready) {
        fuzz_silence_stdout();
        allocate_initial_memory();
        path = std::string(fuzz_scratch_dir()) + "/access<log>.log";
        ready = true;
    }
    // Only lines that parse: a malformed one ends the load before the page.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        ParsedLine f;
        if (parse_log_fields(text.data() + at, end - at, f) == PARSE_OK) {
            kept.append(text, at, end - at);
            if (kept.back() != '\n')
                kept += '\n';
        }
        at = end;
    }
    fuzz_write_file(path.c_str(), kept.data(), kept.size());
    cleanup_memory();
    allocate_initial_memory();
    ReportSink sink;
    DropSink drop;
    TeeSink tee(drop, sink);
    try {
        load_log_file_into(path.c_str(), tee);
    } catch (const ProcessEnded &) {
        fuzz_fail("a load of lines that all parse ended the process");
    }
    ReportRun run{path.c_str(), "-f --url=<script>", 0};
    std::string page = render_report_page(sink.finish(), run);
    check_text(page);
    check_markup(page);
    return 0;
}
