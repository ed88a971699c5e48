// One arbitrary line through the line parser and then the annotator. A line
// the parser refuses ends the run through the fatal end, which the fuzz build
// turns into ProcessEnded: the store has then been freed and is set up again.
// A small model of the parser below says for every line whether it must be
// refused and, if not, what every field must hold.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "annotate/annotator.h"
#include "fuzz_support.h"
#include "input/entry_store.h"
#include "input/line_parser.h"

namespace {

const char *const SOURCE_PATH = "/var/log/nginx/access.log";

void
expect_terminated(const char *field, size_t width, const char *what)
{
    if (memchr(field, '\0', width) == nullptr)
        fuzz_fail(what);
}

void
check_record(const LogEntry &e)
{
    expect_terminated(e.ip_address, sizeof e.ip_address, "ip_address not terminated within its width");
    expect_terminated(e.method, sizeof e.method, "method not terminated within its width");
    expect_terminated(e.url_path, sizeof e.url_path, "url_path not terminated within its width");
    expect_terminated(e.referrer, sizeof e.referrer, "referrer not terminated within its width");
    expect_terminated(e.user_agent, sizeof e.user_agent, "user_agent not terminated within its width");
    expect_terminated(e.source_file, sizeof e.source_file, "source_file not terminated within its width");
    expect_terminated(e.parsing_timestamp, sizeof e.parsing_timestamp, "parsing_timestamp not terminated");
    expect_terminated(e.annotation, sizeof e.annotation, "annotation not terminated within its width");
    if (e.status_code < 0 || e.bytes_sent < 0 || e.time.day < 0 || e.time.year < 0 || e.time.hour < 0 ||
        e.time.minute < 0 || e.time.second < 0)
        fuzz_fail("a number read from digits came out negative");
    if (e.time.month < 1 || e.time.month > 12)
        fuzz_fail("month outside 1..12");
    if (strcmp(e.method, "ATYPICAL") != 0) {
        size_t n = strlen(e.method);
        if (n == 0 || n > 9 || strspn(e.method, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != n)
            fuzz_fail("a method other than ATYPICAL must be one to nine ASCII letters");
        if (strpbrk(e.url_path, " \"") != nullptr)
            fuzz_fail("the target of a valid method ends at a space or a quote");
    }
    if (strchr(e.url_path, '"') != nullptr || strchr(e.referrer, '"') != nullptr ||
        strchr(e.user_agent, '"') != nullptr)
        fuzz_fail("a quote always ends a quoted field");
    if (strcmp(e.source_file, SOURCE_PATH) != 0)
        fuzz_fail("source_file must hold the path");
    if (strlen(e.parsing_timestamp) != 19 && strcmp(e.parsing_timestamp, "UNKNOWN") != 0)
        fuzz_fail("parsing_timestamp must be a 19-character time or UNKNOWN");
}


// ---- an independent model of the parser, written from the log format's
// rules, to compare every field with ----

struct ModelEntry {
    bool malformed = false;
    std::string ip, method, url, referrer, user_agent;
    int32_t status = 0, bytes = 0;
    LogTime time = {};
};

struct Cursor {
    const std::string &t;
    size_t p = 0;

    char at() const { return p < t.size() ? t[p] : '\0'; }
    bool end() const { return p >= t.size(); }
    void skip_blanks()
    {
        while (!end() && (t[p] == ' ' || t[p] == '\t'))
            p++;
    }
    void skip_token()
    {
        while (!end() && t[p] != ' ')
            p++;
    }
    int32_t number()
    {
        int64_t v = 0;
        while (!end() && t[p] >= '0' && t[p] <= '9') {
            v = v * 10 + (t[p] - '0');
            if (v > INT32_MAX)
                v = INT32_MAX;
            p++;
        }
        return static_cast<int32_t>(v);
    }
    void step_over(char c)
    {
        if (at() == c && !end())
            p++;
    }
    // Up to (not including) the first of stops or the end, cut to limit.
    std::string take_until(const char *stops, size_t limit)
    {
        size_t from = p;
        while (!end() && strchr(stops, t[p]) == nullptr)
            p++;
        std::string s = t.substr(from, p - from);
        return s.size() > limit ? s.substr(0, limit) : s;
    }
    void close_quote()
    {
        while (!end() && t[p] != '"')
            p++;
        step_over('"');
    }
};

int
model_month(const std::string &name)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (name.size() >= 3)
        for (int i = 0; i < 12; i++)
            if (name.compare(0, 3, names[i]) == 0)
                return i + 1;
    return 1;
}

bool
is_letters(const std::string &s)
{
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

ModelEntry
model_parse(const char *line)
{
    std::string t(line);
    if (!t.empty() && t.back() == '\n')
        t.pop_back();
    if (!t.empty() && t.back() == '\r')
        t.pop_back();
    ModelEntry m;
    Cursor c{t};
    c.skip_blanks();
    {
        size_t from = c.p, q = c.p;
        while (q < t.size() && t[q] != ' ')
            q++;
        m.ip = t.substr(from, std::min<size_t>(q - from, 49));
    }
    for (int i = 0; i < 3; i++) {
        c.skip_token();
        c.skip_blanks();
    }
    if (c.at() != '[' || c.end()) {
        m.malformed = true;
        return m;
    }
    c.p++;
    m.time.day = c.number();
    c.step_over('/');
    {
        size_t from = c.p;
        while (!c.end() && c.p - from < 3 && t[c.p] != '/')
            c.p++;
        m.time.month = model_month(t.substr(from, c.p - from));
    }
    c.step_over('/');
    m.time.year = c.number();
    c.step_over(':');
    m.time.hour = c.number();
    c.step_over(':');
    m.time.minute = c.number();
    c.step_over(':');
    m.time.second = c.number();
    while (!c.end() && t[c.p] != ']')
        c.p++;
    c.step_over(']');
    c.skip_blanks();
    if (c.at() != '"' || c.end()) {
        m.malformed = true;
        return m;
    }
    c.p++;
    std::string token;
    {
        size_t q = c.p;
        while (q < t.size() && t[q] != ' ')
            q++;
        token = t.substr(c.p, std::min<size_t>(q - c.p, 49));
    }
    if (!token.empty() && token.size() <= 10 && is_letters(token)) {
        m.method = token.substr(0, 9);
        c.p += token.size();
        c.skip_blanks();
        m.url = c.take_until(" \"", 8191);
    } else {
        m.method = "ATYPICAL";
        m.url = c.take_until("\"", 8191);
    }
    c.close_quote();
    c.skip_blanks();
    m.status = c.number();
    c.skip_blanks();
    m.bytes = c.number();
    c.skip_blanks();
    if (c.at() != '"' || c.end()) {
        m.malformed = true;
        return m;
    }
    c.p++;
    m.referrer = c.take_until("\"", 127);
    c.close_quote();
    c.skip_blanks();
    if (c.at() != '"' || c.end()) {
        m.malformed = true;
        return m;
    }
    c.p++;
    m.user_agent = c.take_until("\"", 255);
    return m;
}

void
compare_with_model(const ModelEntry &m, const LogEntry &e)
{
    if (m.ip != e.ip_address)
        fuzz_fail("ip_address differs from the model");
    if (m.method != e.method)
        fuzz_fail("method differs from the model");
    if (m.url != e.url_path)
        fuzz_fail("url_path differs from the model");
    if (m.status != e.status_code || m.bytes != e.bytes_sent)
        fuzz_fail("status or byte count differs from the model");
    if (m.time.day != e.time.day || m.time.month != e.time.month || m.time.year != e.time.year ||
        m.time.hour != e.time.hour || m.time.minute != e.time.minute || m.time.second != e.time.second)
        fuzz_fail("time differs from the model");
    if (m.referrer != e.referrer)
        fuzz_fail("referrer differs from the model");
    if (m.user_agent != e.user_agent)
        fuzz_fail("user_agent differs from the model");
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    allocate_initial_memory();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // c_str() gives the NUL that ends the text; an embedded NUL ends it
    // earlier, as it would in a line read from a file.
    std::string line(reinterpret_cast<const char *>(data), size);
    if (all_entries == nullptr)
        allocate_initial_memory();
    total_entries = 0;
    suspicious_patterns_count = 0;
    ModelEntry model = model_parse(line.c_str());
    try {
        if (parse_simple_log_line(line.c_str(), 0, SOURCE_PATH) != 1)
            fuzz_fail("parse_simple_log_line returned without filling the record");
    } catch (const ProcessEnded &end) {
        if (end.status != 1)
            fuzz_fail("a malformed line must end the run with status 1");
        if (!model.malformed)
            fuzz_fail("the parser refused a line the model accepts");
        if (all_entries != nullptr || total_entries != 0 || max_entries != 0)
            fuzz_fail("the fatal end must leave the store freed");
        allocate_initial_memory();
        return 0;
    }
    const LogEntry &e = all_entries[0];
    if (model.malformed)
        fuzz_fail("the parser accepted a line the model refuses");
    compare_with_model(model, e);
    if (e.annotated != 0 || e.annotation[0] != '\0')
        fuzz_fail("a freshly parsed record must carry no annotation");
    check_record(e);
    total_entries = 1;
    annotate_suspicious_entries();
    check_record(all_entries[0]);
    if ((all_entries[0].annotated != 0) != (all_entries[0].annotation[0] != '\0'))
        fuzz_fail("annotated flag and annotation text disagree");
    total_entries = 0;
    return 0;
}
