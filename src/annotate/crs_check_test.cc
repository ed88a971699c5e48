/*
 * Checks three stages a logged request passes through: undoing its escapes, cutting it out of a
 * parsed line, and scoring it with the rule set. The first two run on fixed tables and need no
 * rules. The last loads the installed rules, takes verdicts on one thread as the reference, then
 * compares those from concurrent threads against them.
 */
#include "annotate/crs_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "input/format/line_parser.h"

namespace {

TEST(CrsUnescape, UndoesNginxHexEscapesOnly)
{
    struct Case {
        const char *logged;
        // A std::string because an expected text may hold a NUL: as a C string, "\0end" would
        // compare as empty instead of as four bytes.
        std::string request;
    } cases[] = {
        {"/a?q=\\x22x\\x22", "/a?q=\"x\""},
        {"\\x5C\\x5c", "\\\\"},
        {"\\x00end", std::string("\0end", 4)},
        {"\\xZZ \\x4", "\\xZZ \\x4"},  // not two hex digits: kept as logged
        {"%22 stays", "%22 stays"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(crs_unescape(c.logged), c.request) << c.logged;
}

TEST(CrsRequestOf, TakesTheProtocolThatFollowsTheUri)
{
    // Extra spaces before the protocol are passed over, but a word after it leaves the protocol
    // empty while the URI is still found.
    struct Case {
        const char *request;
        const char *uri;
        const char *protocol;
    } cases[] = {
        {"GET /a?b=1 HTTP/1.1", "/a?b=1", "HTTP/1.1"},
        {"GET /a  HTTP/2.0", "/a", "HTTP/2.0"},
        {"GET /a", "/a", ""},
        {"GET /a HTTP/1.1 extra", "/a", ""},
    };
    for (const Case &c : cases) {
        std::string line = std::string("1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"") + c.request +
                           "\" 200 10 \"-\" \"agent\"\n";
        ParsedLine fields;
        ASSERT_EQ(parse_log_fields(line.data(), line.size(), fields), PARSE_OK) << c.request;
        // The result holds only views, so line has to outlive it.
        CrsRequest r = crs_request_of(fields, line.data(), line.size());
        EXPECT_EQ(r.uri, c.uri) << c.request;
        EXPECT_EQ(r.protocol, c.protocol) << c.request;
        EXPECT_EQ(r.user_agent, "agent");
        EXPECT_EQ(r.referrer, "-");
    }
}

// The engines are one per thread: evaluating the same requests on every
// thread at once gives what one thread gives.
TEST(CrsEvaluate, EveryThreadGivesTheVerdictOfOne)
{
    struct stat st;
    if (stat(CRS_DEFAULT_RULES_DIR, &st) != 0)
        GTEST_SKIP() << "modsecurity-crs is not installed";
    ASSERT_TRUE(crs_start(1, CRS_DEFAULT_RULES_DIR));
    // The rest of the test binary runs without --crs.
    crs_disable();
    std::vector<CrsRequest> requests = {
        {"GET", "/search?q=1'%20or%20'1'='1", "HTTP/1.1", "Mozilla/5.0", "-"},
        {"GET", "/x?f=../../../../etc/passwd", "HTTP/1.1", "sqlmap/1.0", "-"},
        {"GET", "/index.html", "HTTP/1.1", "Mozilla/5.0", "http://example.org/"},
        {"POST", "/login", "HTTP/1.0", "-", "-"},
    };
    std::vector<CrsVerdict> alone;
    for (const CrsRequest &r : requests)
        alone.push_back(crs_evaluate(r));
    EXPECT_EQ(alone[0].score, 5);
    EXPECT_EQ(alone[0].rule_count, 1);
    EXPECT_EQ(alone[0].rule_ids[0], 942100);
    EXPECT_EQ(alone[0].categories, 1u << CRS_SQLI);
    EXPECT_GE(alone[1].score, 5);
    EXPECT_EQ(alone[2].score, 0);
    EXPECT_EQ(alone[2].rule_count, 0);
    // A POST without Content-Length is what every logged POST looks like.
    EXPECT_EQ(alone[3].score, 0);
    for (const CrsVerdict &v : alone)
        EXPECT_FALSE(v.refused);
    // Plain threads, whose start and end the race check sees.
    constexpr size_t THREADS = 8;
    // Repeating the requests reuses each thread's engine, so state left over from an earlier
    // request would show up as a differing verdict.
    constexpr size_t ROUNDS = 8;
    // Sized before the threads start, so nothing reallocates and no lock is needed: each thread
    // writes its own block of 8 * 4 = 32 slots, thread 2 those from 64 to 95.
    std::vector<CrsVerdict> together(THREADS * ROUNDS * requests.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < THREADS; t++) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < ROUNDS * requests.size(); k++)
                together[t * ROUNDS * requests.size() + k] = crs_evaluate(requests[k % requests.size()]);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < together.size(); i++) {
        // Blocks are a multiple of the request count, so the remainder finds the request: slot 70
        // is thread 2, k = 6, request 2, and 70 % 4 = 2.
        const CrsVerdict &a = alone[i % requests.size()];
        const CrsVerdict &b = together[i];
        ASSERT_EQ(a.score, b.score) << i;
        ASSERT_EQ(a.rule_count, b.rule_count) << i;
        for (int k = 0; k < a.rule_count; k++)
            ASSERT_EQ(a.rule_ids[k], b.rule_ids[k]) << i;
    }
}

}  // namespace
