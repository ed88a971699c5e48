/*
 * Checks the choice by format name on small texts built from three sample lines, each ending in
 * its own newline so that they can be strung together. The cases cover the majority, ties, no
 * match, the sample limit and formats taken from a configuration.
 */
#include "input/format/auto_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char MAIN_LINE[] =
    "192.0.2.1 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"curl/8\" \"-\"\n";
const char JSON_LINE[] = "{\"time\":\"2025-08-31T00:11:42Z\",\"remote_addr\":\"192.0.2.1\",\"status\":200}\n";
const char UPSTREAM_LINE[] =
    "192.0.2.1 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"curl/8\" 120 0.004 "
    "[default-web-80] [] 10.0.0.5:8080 5 0.004 200 abc\n";

std::string
name_of(const FormatList &candidates, const AutoChoice &c)
{
    // The -1 of no match must be caught before the cast, which would turn it into a huge index.
    return c.chosen < 0 ? "" : candidates[static_cast<size_t>(c.chosen)].name;
}

TEST(AutoFormat, TheFormatOfMostLinesWinsAndATieGoesToTheEarlierOne)
{
    FormatList candidates = auto_format_candidates({}, nullptr);
    // Three JSON lines stand against two main lines, so json wins although the built-in format
    // comes first in the list.
    std::string text = std::string(MAIN_LINE) + JSON_LINE + JSON_LINE + "\n" + MAIN_LINE + JSON_LINE;
    AutoChoice c = choose_format_of_lines(candidates, text.data(), text.size());
    EXPECT_EQ("json", name_of(candidates, c));
    EXPECT_EQ(3u, c.matched);
    EXPECT_EQ(5u, c.lines);  // the blank line is not counted

    // The built-in parser reads every main line, and comes first.
    text = std::string(MAIN_LINE) + MAIN_LINE;
    c = choose_format_of_lines(candidates, text.data(), text.size());
    EXPECT_EQ("standard", name_of(candidates, c));
    EXPECT_EQ(2u, c.matched);

    // A line that nothing matches still counts as tried: lines is 1 while chosen stays -1.
    text = "no log at all\n";
    c = choose_format_of_lines(candidates, text.data(), text.size());
    EXPECT_EQ(-1, c.chosen);
    EXPECT_EQ(1u, c.lines);
}

TEST(AutoFormat, OnlyTheFirstThousandLinesAreTried)
{
    FormatList candidates = auto_format_candidates({}, nullptr);
    std::string text;
    // These lines fill the sample exactly. If the 2000 JSON lines behind them were tried too, they
    // would win by 2000 to 1000. The name expected is the built-in one because it reads these
    // lines as well and stands before the presets.
    for (int i = 0; i < 1000; i++)
        text += UPSTREAM_LINE;
    for (int i = 0; i < 2000; i++)
        text += JSON_LINE;
    AutoChoice c = choose_format_of_lines(candidates, text.data(), text.size());
    EXPECT_EQ("standard", name_of(candidates, c));
    EXPECT_EQ(1000u, c.lines);
}

TEST(AutoFormat, TheConfigurationsFormatsAndTheGivenOnesAreCandidates)
{
    NginxConf conf;
    std::string error;
    // The broken format names a variable that is not expected to compile. Parsing the
    // configuration must still succeed, as the format is left out only when the candidates are
    // built.
    ASSERT_TRUE(parse_nginx_conf_text("http { log_format api escape=json '{\"t\":\"$msec\",\"a\":\"$remote_addr\","
                                      "\"r\":\"$request\",\"s\":\"$status\"}'; log_format broken '$x'; }",
                                      "nginx.conf", false, conf, error))
        << error;
    FormatList candidates = auto_format_candidates({}, &conf);
    // The keys come in another order than in the log_format text, and the line must match all the
    // same.
    std::string text = "{\"s\":\"404\",\"t\":\"1756599102.000\",\"a\":\"192.0.2.1\",\"r\":\"GET /x HTTP/1.1\"}\n";
    AutoChoice c = choose_format_of_lines(candidates, text.data(), text.size());
    // JSON by the common names finds no time among these keys.
    EXPECT_EQ("api", name_of(candidates, c));
    for (const LogFormat &f : candidates)
        EXPECT_NE("broken", f.name);
}

}  // namespace
