#include "input/format/log_format_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "input/format/log_format_compile.h"
#include "input/format/log_format_names.h"
#include "input/store/log_entry.h"

namespace {

LogFormat
compiled(const std::string &text, const std::string &escape = "default")
{
    LogFormat f;
    std::string error;
    EXPECT_TRUE(compile_log_format(text, escape, text, f, error)) << text << ": " << error;
    return f;
}

std::string
text(const char *p, size_t n)
{
    return std::string(p, n);
}

// The fields of a line the format matches, as the test compares them.
struct Fields {
    std::string ip, method, url, referrer, agent;
    int32_t status, bytes;
};

bool
match(const LogFormat &f, const std::string &line, Fields &out, size_t *failed = nullptr)
{
    ParsedLine p;
    FormatMismatch miss;
    bool ok = match_log_format(f, line.data(), line.size(), p, miss);
    if (failed != nullptr)
        *failed = miss.variable;
    if (ok)
        out = {text(p.ip_address, p.ip_address_length), text(p.method, p.method_length),
               text(p.url_path, p.url_path_length), text(p.referrer, p.referrer_length),
               text(p.user_agent, p.user_agent_length), p.status_code, p.bytes_sent};
    return ok;
}

const char *const COMBINED_LINE =
    "192.0.2.1 - - [31/Aug/2025:00:11:42 +0200] \"GET /.git/config HTTP/1.1\" 400 255 \"-\" \"Mozilla/5.0\"\n";

TEST(LogFormatMatch, PresetsCompileAndCombinedReadsTheFieldsTheBuiltInParserReads)
{
    for (const std::string &name : preset_log_format_names())
        compiled(preset_log_format_text(name));
    EXPECT_EQ(nullptr, preset_log_format_text("nosuch"));

    LogFormat f = compiled(preset_log_format_text("combined"));
    ParsedLine built_in;
    ASSERT_EQ(PARSE_OK, parse_log_fields(COMBINED_LINE, strlen(COMBINED_LINE), built_in));
    ParsedLine p;
    FormatMismatch miss;
    ASSERT_TRUE(match_log_format(f, COMBINED_LINE, strlen(COMBINED_LINE), p, miss));
    EXPECT_EQ(text(built_in.ip_address, built_in.ip_address_length), text(p.ip_address, p.ip_address_length));
    EXPECT_EQ(text(built_in.url_path, built_in.url_path_length), text(p.url_path, p.url_path_length));
    EXPECT_EQ(built_in.status_code, p.status_code);
    EXPECT_EQ(built_in.bytes_sent, p.bytes_sent);
    EXPECT_EQ(0, memcmp(&built_in.time, &p.time, sizeof p.time));
    EXPECT_EQ(built_in.zone_offset, p.zone_offset);
    EXPECT_EQ(200, p.zone_offset);
}

// The request text of a combined line, read as the built-in parser reads it.
TEST(LogFormatMatch, TakesTheRequestAsTheBuiltInParserDoes)
{
    LogFormat f = compiled(preset_log_format_text("combined"));
    const struct {
        const char *request, *method, *url;
    } cases[] = {
        {"GET /a b HTTP/1.1", "GET", "/a"},
        {"GET  /two-blanks HTTP/1.1", "GET", "/two-blanks"},
        {"GET", "ATYPICAL", "GET"},
        {"", "ATYPICAL", ""},
        {"VERYLONGME /x HTTP/1.1", "VERYLONGM", "/x"},
        {"ELEVENLETTR /x HTTP/1.1", "ATYPICAL", "ELEVENLETTR /x HTTP/1.1"},
        {"\\x16\\x03\\x01", "ATYPICAL", "\\x16\\x03\\x01"},
        {"get /lower", "get", "/lower"},
    };
    for (const auto &c : cases) {
        std::string line = std::string("1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"") + c.request +
                           "\" 200 1 \"-\" \"UA\"";
        std::string built_in_line = line + "\n";
        ParsedLine b;
        ASSERT_EQ(PARSE_OK, parse_log_fields(built_in_line.data(), built_in_line.size(), b));
        Fields got;
        ASSERT_TRUE(match(f, line, got)) << c.request;
        EXPECT_EQ(c.method, got.method) << c.request;
        EXPECT_EQ(c.url, got.url) << c.request;
        EXPECT_EQ(text(b.method, b.method_length), got.method) << c.request;
        EXPECT_EQ(text(b.url_path, b.url_path_length), got.url) << c.request;
    }
}

TEST(LogFormatMatch, MatchesOrRefusesLinesByTheShapesOfTheirValues)
{
    const struct {
        const char *format, *escape, *line;
        bool matches;
        size_t failed;  // the variable where a refused line failed
    } cases[] = {
        // A number runs only over its shape: a format that lacks a field
        // cannot let it swallow the rest of the line.
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 512", false, 3},
        {"$remote_addr [$time_local] \"$request\" $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 0.005 200", true, 0},
        {"$remote_addr [$time_local] \"$request\" $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 0.0.5 200", false, 3},
        {"$remote_addr [$time_local] \"$request\" $status $upstream_status $upstream_addr", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 502, 504 : 200 10.0.0.1:80, 10.0.0.2:80 : u", true,
         0},
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 20x", false, 3},
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42+0000] \"GET / HTTP/1.1\" 200", false, 1},
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Foo/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200", false, 1},
        // escape=default never writes a raw quote into a value; none may.
        {"$remote_addr [$time_local] \"$request\" $status \"$http_user_agent\"", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 \"a\"b\"", false, 4},
        {"$remote_addr [$time_local] \"$request\" $status \"$http_user_agent\"", "none",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 \"a\"b\"", true, 0},
        // escape=json: an escaped quote stays in the value, "\\" before a
        // quote escapes only itself.
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"r\":\"GET /\\\"x\\\\\",\"s\":200}", true, 0},
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"r\":\"GET /\\\\\"x\",\"s\":200}", false, 2},
        // A value that ends before other text than a quote still holds no
        // raw quote, and with escape=json an escaped one.
        {"$remote_addr $remote_user [$time_local] \"$request\" $status", "default",
         "1.2.3.4 a\"b [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200", false, 1},
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"u\":$remote_user,\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"u\":a\\\"b,\"r\":\"GET /\",\"s\":200}", true, 0},
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"u\":$remote_user,\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"u\":a\\\\\"b,\"r\":\"GET /\",\"s\":200}", false, 2},
        // A value that ends in an odd number of backslashes runs on past
        // the quote after them.
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"r\":\"GET /\\\\\\\"\",\"s\":200}", true, 0},
        {"{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"r\":\"$request\",\"s\":$status}", "json",
         "{\"a\":\"1.2.3.4\",\"t\":\"2025-08-31T00:11:42Z\",\"r\":\"GET /\\\\\\\",\"s\":200}", false, 2},
        // Digits are looked at sixteen at a time: a run longer than that, and
        // a byte just above or below the digits at any place in a block.
        {"$remote_addr [$time_local] \"$request\" $request_length $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 123456789012345678 0.1234567890123 200", true, 0},
        {"$remote_addr [$time_local] \"$request\" $request_length $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 1234567:9012 200", false, 3},
        {"$remote_addr [$time_local] \"$request\" $request_length $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 123456789/12 200", false, 3},
        {"$remote_addr [$time_local] \"$request\" $request_length $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 12\xfa" "45678 200", false, 3},
        {"$remote_addr [$time_local] \"$request\" $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 0.12345\x39\x3a 200", false, 3},
        // An item that fills the window or whose dot is its last byte, or
        // whose fraction runs to the window's end.
        {"$remote_addr [$time_local] \"$request\" $request_length $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 1234567890123456 123456789012345.6 200", true, 0},
        {"$remote_addr [$time_local] \"$request\" $request_time $request_time $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 12345678901234.5 1.2345678901234.5 200", false,
         4},
        {"$remote_addr [$time_local] \"$request\" $request_time $upstream_status $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 1.23456789012345 -, 7 : - 200", true, 0},
        // The whole line: text after the format's end is refused.
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 tail", false, 3},
        {"$remote_addr [$time_local] \"$request\" $status", "default",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200\r\n", true, 0},
        {"${remote_addr}x[$time_local] \"$request\" $status", "default",
         "1.2.3.4x[31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200", true, 0},
    };
    for (const auto &c : cases) {
        LogFormat f = compiled(c.format, c.escape);
        Fields got;
        size_t failed = 99;
        EXPECT_EQ(c.matches, match(f, c.line, got, &failed)) << c.format << " | " << c.line;
        if (!c.matches) {
            EXPECT_EQ(c.failed, failed) << c.format << " | " << c.line;
        }
    }
}

TEST(LogFormatMatch, FillsTheFieldsFromTheirVariables)
{
    Fields got;
    // No referrer or agent in the format: "-"; bytes from $bytes_sent;
    // numbers saturate; the method and URI logged apart.
    LogFormat apart = compiled("$remote_addr $msec $request_method $request_uri $status $bytes_sent");
    // The URI is client text: a blank in it is taken, and cut as the
    // built-in parser cuts the request.
    ASSERT_TRUE(match(apart, "192.0.2.1 0.5 DELETE /a?b c 99999999999 12", got));
    EXPECT_EQ("/a?b", got.url);
    ASSERT_TRUE(match(apart, "192.0.2.1 0.5 DELETE /a?b 99999999999 12", got));
    EXPECT_EQ("DELETE", got.method);
    EXPECT_EQ("/a?b", got.url);
    EXPECT_EQ(INT32_MAX, got.status);
    EXPECT_EQ(12, got.bytes);
    EXPECT_EQ("-", got.referrer);
    EXPECT_EQ("-", got.agent);
    ASSERT_TRUE(match(apart, "192.0.2.1 0.5 \\x16\\x03 /x 400 0", got));
    EXPECT_EQ("ATYPICAL", got.method);

    // Texts are cut at their widths.
    LogFormat combined = compiled(preset_log_format_text("combined"));
    std::string line = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"" + std::string(200, 'r') +
                       "\" \"" + std::string(300, 'u') + "\"";
    ASSERT_TRUE(match(combined, line, got));
    EXPECT_EQ(127u, got.referrer.size());
    EXPECT_EQ(255u, got.agent.size());

    // A text directly before a URI ends at its "/".
    LogFormat host = compiled("$remote_addr [$time_local] $request_method $host$request_uri $status");
    ASSERT_TRUE(match(host, "1.2.3.4 [31/Aug/2025:00:11:42 +0000] GET example.org/x 200", got));
    EXPECT_EQ("/x", got.url);
}

TEST(LogFormatMatch, ReadsTheTimeAndItsOffsetInEveryLayout)
{
    const struct {
        const char *format, *value;
        LogTime time;
        int16_t zone;
    } cases[] = {
        {"[$time_local]", "[29/Feb/2024:23:59:58 -0530]", {29, 2, 2024, 23, 59, 58}, -1 - 530},
        {"[$time_iso8601]", "[2024-02-29T23:59:58+05:45]", {29, 2, 2024, 23, 59, 58}, 545},
        {"[$time_iso8601]", "[2024-02-29T23:59:58Z]", {29, 2, 2024, 23, 59, 58}, 0},
        {"[$msec]", "[0.000]", {1, 1, 1970, 0, 0, 0}, 0},
        {"[$msec]", "[1709251198.123]", {29, 2, 2024, 23, 59, 58}, 0},
        {"[$msec]", "[951868800]", {1, 3, 2000, 0, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        LogFormat f = compiled(std::string("$remote_addr ") + c.format + " \"$request\" $status");
        std::string line = std::string("1.2.3.4 ") + c.value + " \"GET / HTTP/1.1\" 200";
        ParsedLine p;
        FormatMismatch miss;
        ASSERT_TRUE(match_log_format(f, line.data(), line.size(), p, miss)) << line;
        EXPECT_EQ(c.time.day, p.time.day) << line;
        EXPECT_EQ(c.time.month, p.time.month) << line;
        EXPECT_EQ(c.time.year, p.time.year) << line;
        EXPECT_EQ(c.time.hour, p.time.hour) << line;
        EXPECT_EQ(c.time.minute, p.time.minute) << line;
        EXPECT_EQ(c.time.second, p.time.second) << line;
        EXPECT_EQ(c.zone, p.zone_offset) << line;
    }
}

TEST(LogFormatMatch, ReadsEveryMonthAndRefusesALocalTimeWithAByteOutOfPlace)
{
    LogFormat f = compiled("$remote_addr [$time_local] \"$request\" $status");
    auto line = [](const std::string &time) { return "1.2.3.4 [" + time + "] \"GET / HTTP/1.1\" 200"; };
    const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; m++) {
        std::string l = line(std::string("01/") + months[m] + "/2025:00:00:00 +0000");
        ParsedLine p;
        FormatMismatch miss;
        ASSERT_TRUE(match_log_format(f, l.data(), l.size(), p, miss)) << l;
        EXPECT_EQ(m + 1, p.time.month) << l;
    }
    // Names whose letters add up as a month's do, or that differ by case.
    for (const char *name : {"Jna", "Mya", "Fbe", "aug", "JAN", "Ja\xff"}) {
        std::string l = line(std::string("01/") + name + "/2025:00:00:00 +0000");
        Fields got;
        EXPECT_FALSE(match(f, l, got)) << l;
    }
    // A byte that is no digit in each place of a digit.
    const std::string time = "31/Aug/2025:00:11:42 +0000";
    for (size_t at : {0, 1, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19, 22, 23, 24, 25}) {
        for (char c : {'/', ':', 'x'}) {
            std::string t = time;
            t[at] = c;
            Fields got;
            EXPECT_FALSE(match(f, line(t), got)) << t;
        }
    }
}

// What a client sends, as nginx writes it into main: a value may be empty,
// hold blanks, commas, brackets, the literal that follows it and, escaped,
// quotes; the forwarded header gives the address only when it starts with
// one.
TEST(LogFormatMatch, ReadsClientTextAsNginxWritesIt)
{
    LogFormat main_format = compiled(preset_log_format_text("main"));
    LogFormat forwarded_first = compiled(
        "$http_x_forwarded_for - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
        "\"$http_user_agent\"");
    const struct {
        const char *user, *referrer, *agent, *forwarded;
        const char *address_first;  // the address when the header comes first
    } cases[] = {
        {"-", "-", "-", "-", "-"},
        {"x [y", "", "a \\x22b\\x22 [c]", "9.9.9.9,8.8.8.8", "9.9.9.9"},
        {"a [b [c [d", "x\" \"y", "\\xE2\\x80\\xAEevil", "a b", "-"},
        {"", "http://e.org/?q=1, 2", "agent, with, commas", "", "-"},
        {"] [", "[", "]", "[2001:db8::7]:443, 10.0.0.1", "2001:db8::7"},
        {"u\\x22ser", "\\x5Cx22", "\\x22", " 203.0.113.9 , x", "203.0.113.9"},
    };
    for (const auto &c : cases) {
        std::string tail = std::string(" [31/Aug/2025:00:11:42 +0000] \"GET /p HTTP/1.1\" 200 5 \"") + c.referrer +
                           "\" \"" + c.agent + "\"";
        Fields got;
        std::string line = std::string("192.0.2.1 - ") + c.user + tail + " \"" + c.forwarded + "\"";
        bool quote_in_referrer = strchr(c.referrer, '"') != nullptr;
        // A raw quote nginx never writes under escape=default: refused.
        ASSERT_EQ(!quote_in_referrer, match(main_format, line, got)) << line;
        if (quote_in_referrer)
            continue;
        EXPECT_EQ("192.0.2.1", got.ip) << line;
        EXPECT_EQ("/p", got.url) << line;
        EXPECT_EQ(c.referrer, got.referrer) << line;
        EXPECT_EQ(c.agent, got.agent) << line;
        EXPECT_EQ(5, got.bytes) << line;
        line = std::string(c.forwarded) + " - " + c.user + tail;
        ASSERT_TRUE(match(forwarded_first, line, got)) << line;
        EXPECT_EQ(c.address_first, got.ip) << line;
        EXPECT_EQ(c.agent, got.agent) << line;
    }
}

// A value ends at its literal's first occurrence; when the rest does not
// match from there, at a later one, and a list ends where its literal
// begins.
TEST(LogFormatMatch, TriesLaterEndsUntilTheRestMatches)
{
    const struct {
        const char *format, *line, *agent;
        int32_t status;
    } cases[] = {
        {"$remote_addr [$time_local] $request_time, $status \"$http_user_agent\"",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] 0.005, 404 \"a\"", "a", 404},
        {"$remote_addr [$time_local] $upstream_status : $status \"$http_user_agent\"",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] 502 : 504 : 200 \"a\"", "a", 200},
        {"$remote_addr [$time_local] $upstream_addr, $status \"$http_user_agent\"",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] 10.0.0.1:80, 10.0.0.2:80, 301 \"a\"", "a", 301},
        {"$remote_addr [$time_local] $http_user_agent $status", "1.2.3.4 [31/Aug/2025:00:11:42 +0000] a b 7 c 404",
         "a b 7 c", 404},
        {"escape=none", nullptr, nullptr, 0},
        {"$remote_addr [$time_local] \"$http_user_agent\" \"$http_referer\" $status",
         "1.2.3.4 [31/Aug/2025:00:11:42 +0000] \"a\" \"b\" \"c\" 200", "a", 200},
    };
    std::string escape = "default";
    for (const auto &c : cases) {
        if (c.line == nullptr) {
            escape = "none";
            continue;
        }
        LogFormat f = compiled(c.format, escape);
        Fields got;
        ASSERT_TRUE(match(f, c.line, got)) << c.format << " | " << c.line;
        EXPECT_EQ(c.agent, got.agent) << c.line;
        EXPECT_EQ(c.status, got.status) << c.line;
    }
    // An address ends where its literal begins, also inside what an address
    // may hold.
    LogFormat port = compiled("$remote_addr:$remote_port [$time_local] $status");
    Fields at;
    ASSERT_TRUE(match(port, "2001:db8::1:443 [31/Aug/2025:00:11:42 +0000] 200", at));
    EXPECT_EQ("2001:db8::1", at.ip);
    // A format of more variables than the matcher keeps on its stack.
    std::string many = "$remote_user [$time_local]", many_line = "a [b [31/Aug/2025:00:11:42 +0000]";
    for (int i = 0; i < 40; i++) {
        many += " $arg_" + std::to_string(i);
        many_line += " v" + std::to_string(i);
    }
    LogFormat long_format = compiled(many + " $status");
    ASSERT_TRUE(match(long_format, many_line + " 204", at));
    EXPECT_EQ(204, at.status);
    // The variable named for a refused line is the one that failed first.
    LogFormat f = compiled(preset_log_format_text("combined"));
    Fields got;
    size_t failed = 0;
    EXPECT_FALSE(
        match(f, "1.2.3.4 - a [b [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" x 1 \"-\" \"-\"", got, &failed));
    EXPECT_EQ(2u, failed);
}

// A value taken on a walk that failed leaves no mark: the referrer first
// read as a long text and cut is, once the list before it ends sooner, a
// short one, and only the agent that took the long text is cut.
TEST(LogFormatMatch, MarksAsCutOnlyTheValuesOfTheWalkThatMatched)
{
    LogFormat f = compiled("$remote_addr [$time_local] $upstream_response_time, $http_referer, $http_user_agent, "
                           "$status");
    std::string line = "1.2.3.4 [31/Aug/2025:00:11:42 +0000] 1, 2, " + std::string(300, 'r') + ", 200";
    ParsedLine p;
    FormatMismatch miss;
    ASSERT_TRUE(match_log_format(f, line.data(), line.size(), p, miss));
    EXPECT_EQ("2", text(p.referrer, p.referrer_length));
    EXPECT_EQ(255u, p.user_agent_length);
    EXPECT_EQ(CUT_USER_AGENT, p.cut);
}

// Every value could end at any blank of a line of blanks: the tries are
// bounded by the line's length, so such a line is refused at once instead
// of after a number of tries that grows with a power of its length.
TEST(LogFormatMatch, BoundsTheTriesOfALineWhoseValuesCouldEndAnywhere)
{
    LogFormat f = compiled("$remote_addr $remote_user $http_referer $http_user_agent $cookie_a $arg_b [$time_local] "
                           "$status");
    for (size_t n : {100u, 100000u}) {
        std::string line = "1.2.3.4 " + std::string(n, ' ') + "x";
        Fields got;
        EXPECT_FALSE(match(f, line, got)) << n;
    }
    LogFormat combined = compiled(preset_log_format_text("combined"));
    std::string brackets;
    for (int i = 0; i < 20000; i++)
        brackets += " [";
    Fields got;
    EXPECT_FALSE(match(combined, "1.2.3.4 - u" + brackets + " [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1",
                       got));
    // A few later ends are tried for a line of ordinary length.
    EXPECT_TRUE(match(combined,
                      "1.2.3.4 - u [a [b [c [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"-\"", got));
}

// A format needs only a time: what it lacks is "-" or 0, the request may be a
// URI alone, and a host before the URI is no part of it.
TEST(LogFormatMatch, FillsWhatAFormatLacksAsTheBuiltInParserFillsAnAbsentField)
{
    const struct {
        const char *format, *line;
        Fields want;
    } cases[] = {
        {"$msec", "1756599102.123", {"-", "-", "-", "-", "-", 0, 0}},
        {"$time_iso8601 \"$host$request_uri\" $status", "2025-08-31T00:11:42Z \"example.org/a?b=1\" 301",
         {"-", "-", "/a?b=1", "-", "-", 301, 0}},
        {"[$time_local] $uri $bytes_sent", "[31/Aug/2025:00:11:42 +0000] /x 12", {"-", "-", "/x", "-", "-", 0, 12}},
        {"$time_local $request_method", "31/Aug/2025:00:11:42 +0000 PUT", {"-", "PUT", "-", "-", "-", 0, 0}},
        {"$remote_addr $time_iso8601 $request_method $uri", "::1 2025-08-31T00:11:42Z \\x16 /y",
         {"::1", "ATYPICAL", "/y", "-", "-", 0, 0}},
    };
    for (const auto &c : cases) {
        LogFormat f = compiled(c.format);
        Fields got;
        ASSERT_TRUE(match(f, c.line, got)) << c.format;
        EXPECT_EQ(c.want.ip, got.ip) << c.format;
        EXPECT_EQ(c.want.method, got.method) << c.format;
        EXPECT_EQ(c.want.url, got.url) << c.format;
        EXPECT_EQ(c.want.referrer, got.referrer) << c.format;
        EXPECT_EQ(c.want.agent, got.agent) << c.format;
        EXPECT_EQ(c.want.status, got.status) << c.format;
        EXPECT_EQ(c.want.bytes, got.bytes) << c.format;
    }
}

}  // namespace
