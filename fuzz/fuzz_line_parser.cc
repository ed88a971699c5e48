// One arbitrary line through the field parser, the annotation rules and the
// single-line path into the store. A line the parser refuses ends that path
// through the fatal end, which the fuzz build turns into ProcessEnded: the
// store has then been freed and is set up again. A small model of the parser
// below says for every line whether it must be refused and, if not, what
// every field must hold; the parsed fields and the stored entry must both
// agree with it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "annotate/annotator.h"
#include "fuzz_support.h"
#include "input/store/entry_store.h"
#include "input/format/line_parser.h"
#include "input/store/terminal_text.h"

namespace {

const char *const SOURCE_PATH = "/var/log/nginx/access.log";

// A text of the entry: as long as its stated length, without a NUL inside,
// and cut within its field.
void
check_text(const char *text, size_t length, size_t width, const char *what)
{
    if (strlen(text) != length || length > width - 1)
        fuzz_fail(what);
}

void
check_entry(const Entry &e)
{
    check_text(e.ip_address(), e.ip_address_length(), IP_ADDRESS_WIDTH, "ip_address longer than its field");
    check_text(e.method(), e.method_length(), METHOD_WIDTH, "method longer than its field");
    check_text(e.url_path(), e.url_path_length(), URL_PATH_WIDTH, "url_path longer than its field");
    check_text(e.referrer(), e.referrer_length(), REFERRER_WIDTH, "referrer longer than its field");
    check_text(e.user_agent(), e.user_agent_length(), USER_AGENT_WIDTH, "user_agent longer than its field");
    check_text(e.source_file(), strlen(e.source_file()), SOURCE_FILE_WIDTH,
               "source_file longer than its field");
    check_text(e.parsing_timestamp(), strlen(e.parsing_timestamp()), PARSING_TIMESTAMP_WIDTH,
               "parsing_timestamp longer than its field");
    check_text(e.annotation(), strlen(e.annotation()), ANNOTATION_WIDTH, "annotation longer than its field");
    LogTime t = e.time();
    if (e.status_code() < 0 || e.bytes_sent() < 0 || t.day < 0 || t.year < 0 || t.hour < 0 || t.minute < 0 ||
        t.second < 0)
        fuzz_fail("a number read from digits came out negative");
    if (t.month < 1 || t.month > 12)
        fuzz_fail("month outside 1..12");
    if (strcmp(e.method(), "ATYPICAL") != 0) {
        size_t n = e.method_length();
        if (n == 0 || n > 9 ||
            strspn(e.method(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != n)
            fuzz_fail("a method other than ATYPICAL must be one to nine ASCII letters");
        if (strpbrk(e.url_path(), " \"") != nullptr)
            fuzz_fail("the target of a valid method ends at a space or a quote");
    }
    if (strchr(e.url_path(), '"') != nullptr || strchr(e.referrer(), '"') != nullptr ||
        strchr(e.user_agent(), '"') != nullptr)
        fuzz_fail("a quote always ends a quoted field");
    if (strcmp(e.source_file(), SOURCE_PATH) != 0)
        fuzz_fail("source_file must hold the path");
    if (strlen(e.parsing_timestamp()) != 19 && strcmp(e.parsing_timestamp(), "UNKNOWN") != 0)
        fuzz_fail("parsing_timestamp must be a 19-character time or UNKNOWN");
}

// The rules that fired for a line and the label text they give.
void
check_rules(uint32_t rules)
{
    if (rules >> ANNOTATION_RULE_COUNT != 0)
        fuzz_fail("a rule bit beyond the rules was set");
    const char *text = annotation_text(rules);
    if ((rules != 0) != (text[0] != '\0'))
        fuzz_fail("a set of fired rules and its label text disagree on being empty");
    if ((rules != 0) != (count_rule_hits(rules) > 0))
        fuzz_fail("a set of fired rules and its hit count disagree on being empty");
    if (strlen(text) > ANNOTATION_WIDTH - 1)
        fuzz_fail("the label text is longer than its field");
    char rendered[ANNOTATION_WIDTH];
    size_t n = render_annotation(rules, rendered);
    if (n != strlen(text) || strcmp(rendered, text) != 0)
        fuzz_fail("the kept label text differs from a fresh rendering");
}

// ---- an independent model of the parser, written from the log format's
// rules, to compare every field with ----

struct ModelEntry {
    bool malformed = false;
    std::string ip, method, url, referrer, user_agent;
    int32_t status = 0, bytes = 0;
    LogTime time = {};
    int16_t zone = NO_ZONE_OFFSET;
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

// " +HHMM" or " -HHMM", hours 00-23 and minutes 00-59, and nothing else.
int16_t
model_zone(const std::string &s)
{
    if (s.size() != 6 || s[0] != ' ' || (s[1] != '+' && s[1] != '-'))
        return NO_ZONE_OFFSET;
    for (size_t i = 2; i < 6; i++)
        if (s[i] < '0' || s[i] > '9')
            return NO_ZONE_OFFSET;
    int hours = std::stoi(s.substr(2, 2));
    int minutes = std::stoi(s.substr(4, 2));
    if (hours > 23 || minutes > 59)
        return NO_ZONE_OFFSET;
    int hhmm = hours * 100 + minutes;
    return static_cast<int16_t>(s[1] == '+' ? hhmm : -1 - hhmm);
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
    bool whole_time = c.at() == ':' && c.p + 1 < t.size() && t[c.p + 1] >= '0' && t[c.p + 1] <= '9';
    c.step_over(':');
    m.time.second = c.number();
    size_t after_time = c.p;
    while (!c.end() && t[c.p] != ']')
        c.p++;
    if (whole_time && !c.end())
        m.zone = model_zone(t.substr(after_time, c.p - after_time));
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

// The fields of a line, from either the parser's result or a stored entry.
struct Fields {
    std::string ip, method, url, referrer, user_agent;
    int32_t status, bytes;
    LogTime time;
    int16_t zone;
};

Fields
fields_of(const ParsedLine &f)
{
    return Fields{std::string(f.ip_address, f.ip_address_length),
                  std::string(f.method, f.method_length),
                  std::string(f.url_path, f.url_path_length),
                  std::string(f.referrer, f.referrer_length),
                  std::string(f.user_agent, f.user_agent_length),
                  f.status_code,
                  f.bytes_sent,
                  f.time,
                  f.zone_offset};
}

Fields
fields_of(const Entry &e)
{
    return Fields{e.ip_address(), e.method(),      e.url_path(), e.referrer(),    e.user_agent(),
                  e.status_code(), e.bytes_sent(), e.time(),     e.zone_offset()};
}

void
compare_with_model(const ModelEntry &m, const Fields &e)
{
    if (m.ip != e.ip)
        fuzz_fail("ip_address differs from the model");
    if (m.method != e.method)
        fuzz_fail("method differs from the model");
    if (m.url != e.url)
        fuzz_fail("url_path differs from the model");
    if (m.status != e.status || m.bytes != e.bytes)
        fuzz_fail("status or byte count differs from the model");
    if (m.time.day != e.time.day || m.time.month != e.time.month || m.time.year != e.time.year ||
        m.time.hour != e.time.hour || m.time.minute != e.time.minute || m.time.second != e.time.second)
        fuzz_fail("time differs from the model");
    if (m.zone != e.zone)
        fuzz_fail("zone offset differs from the model");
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
    // The refusal message is compared with the raw line, also when a replay
    // shows the output on a terminal.
    set_stdout_is_terminal(0);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // c_str() gives the NUL that ends the text; an embedded NUL ends it
    // earlier, as it would in a line read from a file.
    std::string line(reinterpret_cast<const char *>(data), size);
    ModelEntry model = model_parse(line.c_str());

    ParsedLine fields;
    ParseResult result = parse_log_fields(line.data(), line.size(), fields);
    if ((result != PARSE_OK) != model.malformed)
        fuzz_fail(model.malformed ? "the parser accepted a line the model refuses"
                                  : "the parser refused a line the model accepts");
    if (result == PARSE_OK) {
        compare_with_model(model, fields_of(fields));
        check_rules(match_annotation_rules(fields));
    } else {
        // The message shows the line as it was read, up to a NUL, its line
        // break included.
        static const std::string opening =
            "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n";
        std::string message = parse_error_text(result, line.data(), line.size());
        std::string closing = "Logeintrag: " + line.substr(0, line.find('\0')) + "\n";
        if (message.compare(0, opening.size(), opening) != 0 ||
            message.size() < opening.size() + closing.size() ||
            message.compare(message.size() - closing.size(), closing.size(), closing) != 0)
            fuzz_fail("the message of a refused line must open with the format error and end with the line");
    }

    // The single-line path into the store, from a fresh store as every run
    // starts.
    allocate_initial_memory();
    try {
        if (parse_simple_log_line(line.c_str(), 0, SOURCE_PATH) != 1)
            fuzz_fail("parse_simple_log_line returned without filling the entry");
    } catch (const ProcessEnded &end) {
        if (end.status != 1)
            fuzz_fail("a malformed line must end the run with status 1");
        if (!model.malformed)
            fuzz_fail("the single-line path refused a line the model accepts");
        if (total_entries != 0 || max_entries != 0)
            fuzz_fail("the fatal end must leave the store freed");
        return 0;
    }
    if (model.malformed)
        fuzz_fail("the single-line path accepted a line the model refuses");
    total_entries = 1;
    const Entry &e = entry_at(0);
    compare_with_model(model, fields_of(e));
    if (e.annotated() != 0 || e.annotation()[0] != '\0' || e.annotation_rules() != 0)
        fuzz_fail("an entry of the single-line path must carry no annotation");
    check_entry(e);
    cleanup_memory();
    return 0;
}
