// An arbitrary format and lines through the format compiler and the matcher.
// The input's first byte picks the escape, its first line is the format's
// text (a preset when it names one), every later line is matched against it
// and against combined. A compiled format must hold a time and name exactly
// the fields it lacks; a matched line must give fields within their widths
// that point into the line; a refused line must get a message that names the
// file, the format and ends with the line. Each line is also read as a
// forwarded header, whose address must be one and lie inside it.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/format/entry_fields.h"
#include "input/store/log_entry.h"
#include "input/format/log_format_compile.h"
#include "input/format/log_format_match.h"
#include "input/format/log_format_names.h"
#include "input/read/refused_line.h"
#include "input/store/terminal_text.h"

namespace {

void
check_text(const char *text, size_t length, size_t width, const std::string &line, const char *what)
{
    if (length > width - 1)
        fuzz_fail(what);
    // A text points into the line, or is one of the fixed words.
    bool inside = text >= line.data() && text + length <= line.data() + line.size();
    bool fixed = (length == 1 && text[0] == '-') || (length == 8 && memcmp(text, "ATYPICAL", 8) == 0);
    if (!inside && !fixed)
        fuzz_fail("a field points neither into the line nor to a fixed word");
}

void
check_match(const LogFormat &f, const std::string &line)
{
    ParsedLine p;
    FormatMismatch miss;
    bool matched = match_log_format(f, line.data(), line.size(), p, miss);
    ParsedLine again;
    FormatMismatch miss_again;
    if (matched != match_log_format(f, line.data(), line.size(), again, miss_again) ||
        (!matched && miss.variable != miss_again.variable))
        fuzz_fail("matching the same line twice gave different answers");
    if (!matched) {
        if (miss.variable > f.variables.size())
            fuzz_fail("a mismatch names a variable the format does not have");
        FormatList one{f};
        std::string message = format_mismatch_text(one, line.data(), line.size(), "f.log", 7);
        std::string closing = "Logeintrag: " + line.substr(0, line.find('\0')) + "\n";
        if (message.compare(0, 6, "ERROR:") != 0 || message.find("Format " + f.name + ": ") == std::string::npos ||
            message.find("'f.log', Zeile 7.") == std::string::npos ||
            message.size() < closing.size() ||
            message.compare(message.size() - closing.size(), closing.size(), closing) != 0)
            fuzz_fail("the message of a refused line must name the format and end with the line");
        return;
    }
    check_text(p.ip_address, p.ip_address_length, IP_ADDRESS_WIDTH, line, "ip_address longer than its field");
    check_text(p.method, p.method_length, METHOD_WIDTH, line, "method longer than its field");
    check_text(p.url_path, p.url_path_length, URL_PATH_WIDTH, line, "url_path longer than its field");
    check_text(p.referrer, p.referrer_length, REFERRER_WIDTH, line, "referrer longer than its field");
    check_text(p.user_agent, p.user_agent_length, USER_AGENT_WIDTH, line, "user_agent longer than its field");
    // "-" is the method of a line whose format logs no request, and of a
    // JSON line without one.
    bool absent_method = p.method_length == 1 && p.method[0] == '-' &&
                         ((f.request < 0 && f.method < 0) || f.reading == READ_JSON);
    if ((p.method_length != 8 || memcmp(p.method, "ATYPICAL", 8) != 0) && !absent_method) {
        if (p.method_length == 0 ||
            strspn(std::string(p.method, p.method_length).c_str(),
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != p.method_length)
            fuzz_fail("a method other than ATYPICAL, or - for a format without one, must be ASCII letters");
    }
    const LogTime &t = p.time;
    if (p.status_code < 0 || p.bytes_sent < 0 || t.day < 0 || t.year < 0 || t.hour < 0 || t.minute < 0 ||
        t.second < 0 || t.month < 0)
        fuzz_fail("a number read from digits came out negative");
    // A JSON line's time may come from any key that names one, in any layout.
    if (f.reading == READ_TEXT && f.variables[static_cast<size_t>(f.time)].shape != SHAPE_TIME_ISO8601 &&
        (t.month < 1 || t.month > 12))
        fuzz_fail("month outside 1..12");
}

void
check_header_address(const std::string &line)
{
    const char *from = nullptr, *to = nullptr;
    if (!address_in_header(line.data(), line.size(), from, to))
        return;
    if (from < line.data() || to > line.data() + line.size() || from >= to)
        fuzz_fail("a header's address must lie inside it");
    std::string text(from, to);
    unsigned char bytes[16];
    if (text.find('\0') != std::string::npos ||
        (inet_pton(AF_INET, text.c_str(), bytes) != 1 && inet_pton(AF_INET6, text.c_str(), bytes) != 1))
        fuzz_fail("a header's address must be an IPv4 or IPv6 address");
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    set_stdout_is_terminal(0);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const escapes[] = {"default", "json", "none", "xml"};
    std::string escape = escapes[data[0] % 4];
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t nl = input.find('\n');
    std::string text = input.substr(0, nl);
    std::vector<std::string> lines;
    while (nl != std::string::npos) {
        size_t next = input.find('\n', nl + 1);
        lines.push_back(input.substr(nl + 1, next == std::string::npos ? std::string::npos : next - nl));
        nl = next;
    }

    // The option's own reading: escape= before the text, names to presets.
    FormatList resolved;
    std::string error;
    if (!resolve_log_format_args({text}, nullptr, resolved, error) &&
        (error.compare(0, 7, "ERROR: ") != 0 || error.back() != '\n'))
        fuzz_fail("a refused --log-format must get one ERROR message");

    const char *preset = preset_log_format_text(text);
    LogFormat f;
    bool compiled = compile_log_format(text, escape, preset != nullptr ? preset : text, f, error);
    if (compiled) {
        if (f.time < 0)
            fuzz_fail("a format without a time was compiled");
        bool whole = f.address >= 0 && f.status >= 0 && f.bytes >= 0 && f.referrer >= 0 && f.user_agent >= 0 &&
                     (f.request >= 0 || (f.method >= 0 && f.uri >= 0));
        if (whole != f.lacking.empty())
            fuzz_fail("the fields a format lacks must be named, and only those");
        if (escape == "xml")
            fuzz_fail("an unknown escape was taken");
    } else if (error.empty()) {
        fuzz_fail("a refused format must say why");
    }
    LogFormat combined;
    if (!compile_log_format("combined", "default", preset_log_format_text("combined"), combined, error))
        fuzz_fail("the combined preset must compile");
    for (const std::string &line : lines) {
        if (compiled)
            check_match(f, line);
        check_match(combined, line);
        check_header_address(line);
    }
    return 0;
}
