/*
 * Puts JSON log lines through read(), which parses a line twice, by read_json_line and by
 * read_json_line_by_parser, and demands the same verdict and the same fields from both. The keys
 * to look for come from common_json_keys() or from a format text that json_format() compiles. A
 * parse result is made of pointers and lengths, so fields_of() copies it into a Fields, which the
 * tests then check. Lines listed without an expected result are still checked by the comparison
 * inside read().
 */
#include "input/format/json_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/format/line_reading.h"
#include "input/format/log_format_compile.h"
#include "input/format/log_format_match.h"

namespace {

// An owning copy of a parse result. ParsedLine holds pointers and lengths, while many tests build
// their line as a temporary that is gone by the time the fields are checked.
struct Fields {
    std::string ip, method, url, referrer, agent;
    // -1 marks a Fields that no line has filled. A missing status or byte count reads as 0, so a
    // default of 0 would hide a failed read.
    int32_t status = -1, bytes = -1;
    LogTime time{};
    int16_t zone = 0;
};

Fields
fields_of(const ParsedLine &p)
{
    return {std::string(p.ip_address, p.ip_address_length), std::string(p.method, p.method_length),
            std::string(p.url_path, p.url_path_length), std::string(p.referrer, p.referrer_length),
            std::string(p.user_agent, p.user_agent_length), p.status_code, p.bytes_sent, p.time, p.zone_offset};
}

bool
operator==(const Fields &a, const Fields &b)
{
    return a.ip == b.ip && a.method == b.method && a.url == b.url && a.referrer == b.referrer && a.agent == b.agent &&
           a.status == b.status && a.bytes == b.bytes && a.zone == b.zone && a.time.day == b.time.day &&
           a.time.month == b.time.month && a.time.year == b.time.year && a.time.hour == b.time.hour &&
           a.time.minute == b.time.minute && a.time.second == b.time.second;
}

// Reads the line, and checks that simdjson alone reads it the same: the
// quicker scan of flat objects must never answer otherwise.
JsonLineResult
read(const JsonKeys &keys, const std::string &line, Fields &out)
{
    // Two results, so that the second parse cannot overwrite the first. p is copied out after both
    // parses and must outlast the second.
    ParsedLine p, q;
    JsonLineResult r = read_json_line(keys, line.data(), line.size(), p);
    EXPECT_EQ(r, read_json_line_by_parser(keys, line.data(), line.size(), q)) << line;
    // On a refusal the fields are not compared and out keeps its earlier value.
    if (r == JSON_LINE_OK) {
        out = fields_of(p);
        EXPECT_TRUE(out == fields_of(q)) << line;
    }
    return r;
}

Fields
read_common(const std::string &line)
{
    Fields f;
    EXPECT_EQ(JSON_LINE_OK, read(*common_json_keys(), line, f)) << line;
    return f;
}

LogFormat
json_format(const std::string &text)
{
    LogFormat f;
    std::string error;
    EXPECT_TRUE(compile_log_format("j", "json", text, f, error)) << error;
    EXPECT_EQ(READ_JSON, f.reading) << text;
    return f;
}

// zone is given as the entry keeps it: HHMM as a plain number east of UTC and -1 - HHMM west of
// it. So +02:00 is 200, -0130 is -131, and -0000 is -1, distinct from +0000.
void
expect_time(const Fields &f, int day, int month, int year, int hour, int minute, int second, int16_t zone)
{
    EXPECT_EQ(day, f.time.day);
    EXPECT_EQ(month, f.time.month);
    EXPECT_EQ(year, f.time.year);
    EXPECT_EQ(hour, f.time.hour);
    EXPECT_EQ(minute, f.time.minute);
    EXPECT_EQ(second, f.time.second);
    EXPECT_EQ(zone, f.zone);
}

TEST(JsonLine, CommonKeysInAnyOrderFillTheFieldsAsTheBuiltInParserDoes)
{
    // Both lines carry the same request with the keys in another order. They also swap which of
    // status and byte count is quoted, so a number must read alike either way.
    Fields a = read_common(
        "{\"time\":\"2025-08-31T00:11:42+02:00\",\"remote_addr\":\"192.0.2.1\",\"request\":\"GET /.git/config "
        "HTTP/1.1\",\"status\":400,\"body_bytes_sent\":\"255\",\"http_referer\":\"-\",\"http_user_agent\":"
        "\"Mozilla/5.0\"}\n");
    Fields b = read_common(
        "{\"http_user_agent\":\"Mozilla/5.0\",\"status\":\"400\",\"http_referer\":\"-\",\"body_bytes_sent\":255,"
        "\"request\":\"GET /.git/config HTTP/1.1\",\"remote_addr\":\"192.0.2.1\",\"time\":\"2025-08-31T00:11:42+02:00\"}");
    for (const Fields &f : {a, b}) {
        EXPECT_EQ("192.0.2.1", f.ip);
        EXPECT_EQ("GET", f.method);
        EXPECT_EQ("/.git/config", f.url);
        EXPECT_EQ(400, f.status);
        EXPECT_EQ(255, f.bytes);
        EXPECT_EQ("-", f.referrer);
        EXPECT_EQ("Mozilla/5.0", f.agent);
        expect_time(f, 31, 8, 2025, 0, 11, 42, 200);
    }
}

TEST(JsonLine, MissingKeysTakeDashOrZeroAndUnknownKeysArePassedOver)
{
    // 1756599102 is 20331 days of 86400 seconds and 702 seconds more, which is 00:11:42 UTC; the
    // half second is dropped. A time given in seconds has zone 0.
    Fields f = read_common("{\"ts\":1756599102.5,\"extra\":{\"deep\":[1,2,{\"x\":null}]},\"flag\":true}");
    EXPECT_EQ("-", f.ip);
    EXPECT_EQ("-", f.method);
    EXPECT_EQ("-", f.url);
    EXPECT_EQ(0, f.status);
    EXPECT_EQ(0, f.bytes);
    EXPECT_EQ("-", f.referrer);
    EXPECT_EQ("-", f.agent);
    expect_time(f, 31, 8, 2025, 0, 11, 42, 0);

    // Method and path apart; a path alone has method "-".
    Fields g = read_common("{\"msec\":\"1756599102.123\",\"method\":\"POST\",\"path\":\"/login\"}");
    EXPECT_EQ("POST", g.method);
    EXPECT_EQ("/login", g.url);
    Fields h = read_common("{\"time_local\":\"31/Aug/2025:00:11:42 -0130\",\"uri\":\"/x y\"}");
    EXPECT_EQ("-", h.method);
    EXPECT_EQ("/x y", h.url);
    expect_time(h, 31, 8, 2025, 0, 11, 42, -1 - 130);
}

TEST(JsonLine, NestedObjectsAreReadWithTheCommonNamesBelowThoseOutside)
{
    // As Caddy logs: the request is an object of its own.
    Fields f = read_common("{\"ts\":1756599102,\"request\":{\"remote_ip\":\"198.51.100.7\",\"method\":\"GET\","
                           "\"host\":\"example.org\",\"uri\":\"/a?b=1\",\"headers\":{\"User-Agent\":[\"curl/8\"]}},"
                           "\"status\":404,\"size\":12}");
    EXPECT_EQ("198.51.100.7", f.ip);
    EXPECT_EQ("GET", f.method);
    EXPECT_EQ("/a?b=1", f.url);
    EXPECT_EQ(404, f.status);
    EXPECT_EQ(12, f.bytes);
    // The nested status comes first in the line, yet 200 wins: the level decides, not the order.
    Fields g = read_common("{\"x\":{\"status\":502},\"status\":200,\"ts\":1}");
    EXPECT_EQ(200, g.status);
}

TEST(JsonLine, ValuesAreClientTextKeptAsWritten)
{
    struct Case {
        const char *value, *stored;
    } cases[] = {
        {"", ""},
        {"a,b", "a,b"},
        {" ", " "},
        {"x [y", "x [y"},
        {"say \\\"hi\\\"", "say \\\"hi\\\""},
        {"\\u0022", "\\u0022"},
        {"\\\\x22", "\\\\x22"},
        {"\\x16\\x03", "\\x16\\x03"},  // not JSON's, as Apache writes bytes
        {"\xe2\x80\xae" "evil", "\xe2\x80\xae" "evil"},
        {"\xff\xfe raw", "\xff\xfe raw"},  // no UTF-8, as nginx writes a client's bytes
    };
    for (const Case &c : cases) {
        Fields f = read_common(std::string("{\"ts\":1,\"user_agent\":\"") + c.value + "\",\"referer\":\"" + c.value +
                               "\"}");
        EXPECT_EQ(c.stored, f.agent) << c.value;
        EXPECT_EQ(c.stored, f.referrer) << c.value;
    }
    std::string long_agent(10000, 'A');
    Fields f = read_common("{\"ts\":1,\"user_agent\":\"" + long_agent + "\"}");
    EXPECT_EQ(std::string(255, 'A'), f.agent);
}

TEST(JsonLine, ForwardedForGivesTheAddressOnlyWhenItsFirstItemIsOne)
{
    struct Case {
        const char *forwarded, *address;
    } cases[] = {
        {"9.9.9.9,8.8.8.8", "9.9.9.9"},
        {" 9.9.9.9 , 8.8.8.8", "9.9.9.9"},
        {"9.9.9.9:8080", "9.9.9.9"},
        {"[2001:db8::1]:443", "2001:db8::1"},
        {"2001:db8::2", "2001:db8::2"},
        {"", "10.0.0.1"},
        {"a b", "10.0.0.1"},
        {"unknown, 9.9.9.9", "10.0.0.1"},
        {"-", "10.0.0.1"},
    };
    LogFormat fmt = json_format("{\"t\":\"$time_iso8601\",\"xff\":\"$http_x_forwarded_for\",\"ra\":\"$remote_addr\","
                                "\"r\":\"$request\",\"s\":$status}");
    for (const Case &c : cases) {
        // The forwarded address ranks below $remote_addr: an empty remote
        // address lets it through.
        Fields f;
        ASSERT_EQ(JSON_LINE_OK,
                  read(*fmt.json_keys,
                       std::string("{\"t\":\"2025-08-31T00:11:42Z\",\"xff\":\"") + c.forwarded +
                           "\",\"ra\":\"\",\"r\":\"GET / HTTP/1.1\",\"s\":200}",
                       f));
        // The std::string makes this a comparison of text; two bare char pointers would be
        // compared by address.
        EXPECT_EQ(c.address == std::string("10.0.0.1") ? "-" : c.address, f.ip) << c.forwarded;
        Fields g = read_common(std::string("{\"ts\":1,\"x_forwarded_for\":\"") + c.forwarded + "\"}");
        EXPECT_EQ(c.address == std::string("10.0.0.1") ? "-" : c.address, g.ip) << c.forwarded;
    }
    Fields h = read_common("{\"ts\":1,\"x_forwarded_for\":\"9.9.9.9\",\"remote_addr\":\"10.0.0.1\"}");
    EXPECT_EQ("10.0.0.1", h.ip);
}

TEST(JsonLine, AFormatMapsItsKeysByTheirVariablesAndKeepsReadingAfterAReload)
{
    LogFormat fmt = json_format("{ \"when\": \"$time_local\", \"who\": \"$remote_addr\", \"req\": {\"m\": "
                                "\"$request_method\", \"u\": \"$host$request_uri\"}, \"code\": $status, "
                                "\"rt\": \"$request_time s\", \"ua\": \"$http_user_agent\" }");
    Fields f;
    ASSERT_EQ(JSON_LINE_OK, read(*fmt.json_keys,
                                 "{\"code\":301,\"who\":\"203.0.113.9\",\"when\":\"31/Aug/2025:00:11:42 +0000\","
                                 "\"req\":{\"u\":\"example.org/old\",\"m\":\"GET\"},\"rt\":\"0.1 s\"}",
                                 f));
    EXPECT_EQ("203.0.113.9", f.ip);
    EXPECT_EQ("GET", f.method);
    // The format puts host and path into one value, and the path starts at the slash of
    // example.org/old.
    EXPECT_EQ("/old", f.url);
    EXPECT_EQ(301, f.status);
    EXPECT_EQ("-", f.agent);
    // After a reload the keys are others: those with a common name still
    // count, below the format's own.
    ASSERT_EQ(JSON_LINE_OK,
              read(*fmt.json_keys, "{\"time\":\"2025-08-31T00:11:42Z\",\"status\":500,\"user_agent\":\"bot\"}", f));
    EXPECT_EQ(500, f.status);
    EXPECT_EQ("bot", f.agent);
}

TEST(JsonLine, LinesThatAreNoObjectWithATimeAreRefused)
{
    Fields f;
    const JsonKeys &keys = *common_json_keys();
    // Some of these differ from good JSON by little: the number 01 has a leading zero, one string
    // holds a raw tab, and one line has a second object behind the first.
    for (const char *line : {"{\"ts\":1", "{\"ts\":1}}", "[1,2]", "\"x\"", "{\"ts\":1,}", "{ts:1}",
                             "{\"ts\":01}", "{\"ts\":1,\"a\":\"tab\there\"}",
                             "{\"ts\":1,\"a\":nul}", "{\"ts\":1} {}", "1.2.3.4 - - [x]"})
        EXPECT_EQ(JSON_LINE_INVALID, read(keys, line, f)) << line;
    for (const char *line : {"{}", " { } ", "{\"time\":\"yesterday\"}", "{\"status\":200}", "{\"t\\u0069me\":\"2025-08-31T00:11:42Z\"}"})
        EXPECT_EQ(JSON_LINE_NO_TIME, read(keys, line, f)) << line;
    for (const char *line : {"", "\n", "  \t\r\n"})
        EXPECT_EQ(JSON_LINE_BLANK, read(keys, line, f)) << line;
    // With the object around them, 100 arrays make 101 levels. The text is well formed and has a
    // time, yet such depth is refused.
    std::string deep = "{\"ts\":1,\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(JSON_LINE_INVALID, read(keys, deep, f));
}

TEST(JsonLine, FlatObjectsReadAsSimdjsonReadsThem)
{
    // read() compares the two readings of each line.
    LogFormat fmt = json_format("{\"t\":\"$msec\",\"r\":\"$request\",\"a\":\"$remote_addr\",\"s\":$status}");
    // No results are stated, since read() itself fails on a difference. The agents with
    // backslashes try the parity rule: after two of them the quote closes the string, after three
    // it is escaped and the string goes on to the b.
    for (const char *line :
         {" {  \"ts\" :\t1 , \"status\" : \"200\" , \"ok\" : true, \"n\": null, \"f\": false }\r\n",
          "{\"ts\":1,\"status\":200,\"status\":404}", "{\"ts\":1,\"agent\":\"\"}",
          "{\"ts\":1,\"agent\":\"a\\\\\"}", "{\"ts\":1,\"agent\":\"a\\\\\\\"b\"}",
          "{\"ts\":1,\"agent\":\"\xc3\xa4\xff\"}", "{\"ts\":1,\"\xc3\xa4\":\"x\"}",
          "{\"ts\":-1}", "{\"ts\":1e3}", "{\"ts\":1,\"a\":1.}", "{\"ts\":1,\"a\":tru}", "{\"ts\":1 \"a\":2}",
          "{\"ts\":1,}", "{,}", "{\"ts\":1}x", "{\"ts\":\"1\"", "{\"ts\":1,\"a\":\"\x01\"}", "{\"ts\":1,\"a\":\"\\\x02\"}",
          "{\"t\":\"1756599102.5\",\"r\":\"GET / HTTP/1.1\",\"a\":\"192.0.2.1\",\"s\":200,\"extra\":1}",
          "{\"s\":200,\"a\":\"192.0.2.1\",\"t\":\"1756599102\"}"}) {
        Fields f;
        read(*common_json_keys(), line, f);
        read(*fmt.json_keys, line, f);
    }
}

TEST(JsonLine, OnlyAFormatWhoseTextIsAnObjectIsReadByKeys)
{
    LogFormat f;
    std::string error;
    // Both conditions are needed: a json format whose text is no object is read as text, and so is
    // an object text under the default kind.
    ASSERT_TRUE(compile_log_format("t", "json", "$remote_addr [$time_local] \"$request\" $status", f, error));
    EXPECT_EQ(READ_TEXT, f.reading);
    ASSERT_TRUE(compile_log_format("d", "default", "{\"a\":\"$remote_addr\",\"t\":\"$time_local\",\"r\":\"$request\","
                                                   "\"s\":$status}",
                                   f, error));
    EXPECT_EQ(READ_TEXT, f.reading);
}

}  // namespace
