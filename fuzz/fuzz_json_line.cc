// JSON log lines through the reader by keys. The input's first byte picks
// the keys: even, the common key names; odd, the first line is an
// escape=json format text whose keys are used (when it is an object).
// Every later line is read twice, with the same answer both times, and
// once by simdjson alone, which must read it as the quicker scan of a flat
// object does; the fields of a line that is read must lie within their
// widths and point into the line or to a fixed word; a line that
// simdjson's own validating parser takes as one JSON object is never
// refused as no JSON.
#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/format/json_line.h"
#include "input/format/line_parser.h"
#include "input/store/log_entry.h"

namespace {

void
check_text(const char *text, size_t length, size_t width, const std::string &line, const char *what)
{
    if (length > width - 1)
        fuzz_fail(what);
    bool inside = text >= line.data() && text + length <= line.data() + line.size();
    bool fixed = (length == 1 && text[0] == '-') || (length == 8 && memcmp(text, "ATYPICAL", 8) == 0);
    if (!inside && !fixed)
        fuzz_fail("a field points neither into the line nor to a fixed word");
}

bool
same_text(const char *a, size_t an, const char *b, size_t bn)
{
    return an == bn && memcmp(a, b, an) == 0;
}

bool
same_fields(const ParsedLine &a, const ParsedLine &b)
{
    return same_text(a.ip_address, a.ip_address_length, b.ip_address, b.ip_address_length) &&
           same_text(a.method, a.method_length, b.method, b.method_length) &&
           same_text(a.url_path, a.url_path_length, b.url_path, b.url_path_length) &&
           same_text(a.referrer, a.referrer_length, b.referrer, b.referrer_length) &&
           same_text(a.user_agent, a.user_agent_length, b.user_agent, b.user_agent_length) &&
           a.status_code == b.status_code && a.bytes_sent == b.bytes_sent && a.zone_offset == b.zone_offset &&
           memcmp(&a.time, &b.time, sizeof a.time) == 0;
}

// Whether the validating parser takes the line's text as one object, not
// deeper than the reader goes.
bool
is_json_object(const std::string &line)
{
    static simdjson::dom::parser parser;
    static bool allocated = parser.allocate(1 << 16, 24) == simdjson::SUCCESS;
    if (!allocated)
        fuzz_fail("the validating parser cannot be set up");
    size_t n = log_line_text_length(line.data(), line.size());
    if (n > (1 << 16))
        return false;
    simdjson::padded_string text(line.data(), n);
    simdjson::dom::element root;
    return parser.parse(text).get(root) == simdjson::SUCCESS && root.is_object();
}

void
check_line(const JsonKeys &keys, const std::string &line)
{
    ParsedLine p;
    JsonLineResult result = read_json_line(keys, line.data(), line.size(), p);
    ParsedLine again;
    if (result != read_json_line(keys, line.data(), line.size(), again))
        fuzz_fail("reading the same line twice gave different answers");
    ParsedLine parsed;
    if (result != read_json_line_by_parser(keys, line.data(), line.size(), parsed))
        fuzz_fail("the scan of a flat object and simdjson answered differently");
    if (result == JSON_LINE_OK && !same_fields(p, parsed))
        fuzz_fail("the scan of a flat object and simdjson read different fields");
    if (result == JSON_LINE_INVALID && is_json_object(line))
        fuzz_fail("a JSON object was refused as no JSON");
    if (result == JSON_LINE_BLANK && !is_blank_line(line.data(), line.size()))
        fuzz_fail("a line with text was taken as blank");
    if (result != JSON_LINE_OK)
        return;
    check_text(p.ip_address, p.ip_address_length, IP_ADDRESS_WIDTH, line, "ip_address longer than its field");
    check_text(p.method, p.method_length, METHOD_WIDTH, line, "method longer than its field");
    check_text(p.url_path, p.url_path_length, URL_PATH_WIDTH, line, "url_path longer than its field");
    check_text(p.referrer, p.referrer_length, REFERRER_WIDTH, line, "referrer longer than its field");
    check_text(p.user_agent, p.user_agent_length, USER_AGENT_WIDTH, line, "user_agent longer than its field");
    if (p.status_code < 0 || p.bytes_sent < 0)
        fuzz_fail("a number read from digits came out negative");
    if (p.time.hour < 0 || p.time.hour > 99 || p.time.minute < 0 || p.time.minute > 99 || p.time.second < 0 ||
        p.time.second > 99)
        fuzz_fail("a time of day outside two digits");
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool with_format = (data[0] & 1) != 0;
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> lines;
    for (size_t at = 0; at <= input.size();) {
        size_t nl = input.find('\n', at);
        lines.push_back(input.substr(at, nl == std::string::npos ? std::string::npos : nl + 1 - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    std::shared_ptr<const JsonKeys> keys = common_json_keys();
    size_t first = 0;
    if (with_format && !lines.empty()) {
        std::string text = lines[0];
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (std::shared_ptr<const JsonKeys> own = json_keys_of_format(text))
            keys = own;
        first = 1;
    }
    for (size_t i = first; i < lines.size(); i++)
        check_line(*keys, lines[i]);
    return 0;
}
