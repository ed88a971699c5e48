// The attackers' figures from real loads: sessions and first and last by
// instant whatever the order of the lines, bounded tables, and the same
// figures however the log falls into blocks and threads.
#include "report/attack_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/report_sink.h"
#include "report/top_counter.h"
#include "test_support.h"

namespace {

// Writes one access log line, with its newline, as the loader reads it; the referrer is fixed at
// "-". The default agent is enough to get a request flagged whatever its path, so a test that
// wants only the path to count passes a browser agent instead.
std::string
line(const char *ip, const char *time, const char *request, int status, int bytes = 10,
     const char *agent = "curl/8.4")
{
    return std::string(ip) + " - - [" + time + "] \"" + request + " HTTP/1.1\" " + std::to_string(status) + " " +
           std::to_string(bytes) + " \"-\" \"" + agent + "\"\n";
}

// Each test gets its own directory and log file, while the loader's run state, block size and
// thread setting belong to the whole process; they are therefore put back around every test.
class AttackSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        dir_ = make_temp_dir();
        path_ = dir_ + "/access.log";
    }
    void TearDown() override
    {
        // The block size and the thread variable outlive the test that set them, and a failed
        // ASSERT leaves a test early, so they are undone here and not at the end of the test.
        set_load_block_size(0);
        unsetenv("QUENDRIL_THREADS");
        reset_run_state();
    }

    // Runs a real load of the text through the sink. A second call in one test overwrites the log,
    // but does not clear the run state: the caller does that with reset_run_state() in between.
    AttackData load(const std::string &text, size_t top = 20, size_t success_limit = 20)
    {
        write_file(path_, text);
        AttackSink sink(top, success_limit);
        DropSink drop;
        TeeSink tee(drop, sink);
        // The load must have returned before finish() is called, as the figures are complete only
        // then. What it prints is captured to keep it out of the test's output.
        capture_stdout([&] { load_log_file_into(path_.c_str(), tee); });
        return sink.finish();
    }

    std::string dir_;
    std::string path_;
};

}  // namespace

TEST_F(AttackSinkTest, CountsSessionsByGapsOfTheInstantsInAnyOrder)
{
    // 10:00, 10:30 (a gap of exactly 30 minutes keeps the session), 11:00:01
    // (a new one), and 10:45 written last in another zone, which closes the
    // second gap: one session. The last by instant is 11:00:01 +0200.
    std::string text = line("192.0.2.1", "12/Sep/2025:10:00:00 +0200", "GET /.env", 404) +
                       line("192.0.2.1", "12/Sep/2025:11:00:01 +0200", "GET /.env", 404) +
                       line("192.0.2.1", "12/Sep/2025:10:30:00 +0200", "GET /.env", 404);
    // In time order the gaps are 1800 and 1801 seconds. Only the second is longer than
    // SESSION_GAP_SECONDS, which gives two sessions although the 10:30 line is written last.
    AttackData split = load(text);
    ASSERT_EQ(1u, split.top.size());
    EXPECT_EQ(2, split.top[0].sessions);
    EXPECT_EQ("2025-09-12 10:00:00 +02:00", format_logged_time(split.top[0].first_flagged));
    EXPECT_EQ("2025-09-12 11:00:01 +02:00", format_logged_time(split.top[0].last_flagged));

    reset_run_state();
    // 09:45 +0100 is the instant 10:45 +0200, so the gaps become 30:00, 15:00 and 15:01 and none
    // splits. Ordered by the written clock, this line would wrongly become the first flagged
    // request.
    AttackData joined = load(text + line("192.0.2.1", "12/Sep/2025:09:45:00 +0100", "GET /.env", 404));
    EXPECT_EQ(1, joined.top[0].sessions);
    EXPECT_EQ(4, joined.top[0].flagged);
    EXPECT_EQ("2025-09-12 10:00:00 +02:00", format_logged_time(joined.top[0].first_flagged));
}

TEST_F(AttackSinkTest, RanksByFlaggedThenRequestsThenFirstAppearance)
{
    std::string text = line("10.0.0.1", "12/Sep/2025:10:00:00 +0200", "GET /.env", 404) +
                       line("10.0.0.2", "12/Sep/2025:10:00:01 +0200", "GET /.env", 404) +
                       line("10.0.0.3", "12/Sep/2025:10:00:02 +0200", "GET /.env", 404) +
                       line("10.0.0.3", "12/Sep/2025:10:00:03 +0200", "GET /", 200) +
                       line("10.0.0.4", "12/Sep/2025:10:00:04 +0200", "GET /", 200, 10, "Mozilla/5.0") +
                       line("10.0.0.2", "12/Sep/2025:10:00:05 +0200", "GET /.git/config", 200, 300);
    AttackData d = load(text, 2);
    EXPECT_EQ(3, d.attackers);
    ASSERT_EQ(2u, d.top.size());
    EXPECT_EQ("10.0.0.2", d.top[0].address);
    EXPECT_EQ("10.0.0.3", d.top[1].address);
    EXPECT_EQ(2, d.top[1].flagged);  // curl/ flags the plain request too
    // Index 0 is the 2xx class and index 2 the 4xx class: one answer each. The 10 bytes of the 404
    // stay out of bytes_2xx.
    EXPECT_EQ(1, d.top[0].outcome[0]);
    EXPECT_EQ(1, d.top[0].outcome[2]);
    EXPECT_EQ(300, d.top[0].bytes_2xx);
}

TEST_F(AttackSinkTest, GroupsTheAnswered2xxByRuleAndPathWithoutQuery)
{
    std::string text = line("10.0.0.1", "12/Sep/2025:10:00:00 +0200", "GET /item?id=1%20union%20select%201", 200,
                            100, "Mozilla/5.0") +
                       line("10.0.0.2", "12/Sep/2025:10:00:01 +0200", "GET /item?id=2%20union%20select%201", 200,
                            0, "Mozilla/5.0") +
                       line("10.0.0.1", "12/Sep/2025:10:00:02 +0200", "GET /item?id=1%20union%20select%201", 200,
                            50, "Mozilla/5.0") +
                       line("10.0.0.3", "12/Sep/2025:10:00:03 +0200", "GET /item?id=3%20union%20select%201", 403,
                            5, "Mozilla/5.0");
    AttackData d = load(text);
    // The three 200 answers share one rule and one path, so they make one group. The first and
    // third have the same query, hence two variants and two addresses, with 100 + 0 + 50 bytes.
    // The 403 enters the rule's outcome but no group.
    ASSERT_EQ(1u, d.successes.size());
    const SuccessGroup &g = d.successes[0];
    EXPECT_EQ("/item", g.path);
    EXPECT_EQ("/item?id=1%20union%20select%201", g.variant);
    EXPECT_EQ(2, g.variants);
    EXPECT_EQ(3, g.requests);
    EXPECT_EQ(150, g.bytes);
    EXPECT_EQ(2, g.addresses);
    const RuleOutcome &sql = d.rules[g.rule];
    EXPECT_EQ(3, sql.by_class[0]);
    EXPECT_EQ(1, sql.by_class[2]);
    // The second request was answered 200 with 0 bytes, so it counts as 2xx but not as answered
    // with a body.
    EXPECT_EQ(2, sql.answered_with_body);
    EXPECT_EQ(3, d.success_requests);
}

TEST_F(AttackSinkTest, KeepsALaterBusierGroupWhenAScanHasFilledTheTable)
{
    // One shown group has a table of 64: a scan answered 2xx on 300 new
    // paths fills it many times over before the one path that was answered
    // again and again.
    std::string text;
    for (int i = 0; i < 300; i++) {
        std::string request = "GET /scan/" + std::to_string(i) + ".env";
        text += line("10.0.0.1", "12/Sep/2025:10:00:00 +0200", request.c_str(), 200, 10, "Mozilla/5.0");
    }
    for (int i = 0; i < 5; i++)
        text += line("10.0.0.2", "12/Sep/2025:10:05:00 +0200", "GET /late.env?try=1", 200, 100, "Mozilla/5.0");
    AttackData d = load(text, 20, 1);
    ASSERT_EQ(1u, d.successes.size());
    EXPECT_EQ("/late.env", d.successes[0].path);
    EXPECT_EQ(5, d.successes[0].requests);
    EXPECT_EQ(500, d.successes[0].bytes);
    EXPECT_EQ(305, d.success_requests);
    // The late group holds 5 requests and every other group left holds one scan request. With 64
    // groups left, 305 - 5 - 63 = 237 requests are in no group; grouped and ungrouped together
    // must still give success_requests.
    EXPECT_LE(d.success_groups, 64);
    // What the table no longer holds is counted without a group.
    EXPECT_EQ(305 - 5 - (d.success_groups - 1), d.success_requests_ungrouped);
}

TEST_F(AttackSinkTest, KeepsAnAttackersLongDistinctPathsInABoundedTable)
{
    std::string text;
    // The number stands before the long tail, so the paths still differ once they are cut to the
    // 512 bytes checked below.
    std::string tail(3000, 'a');
    for (int i = 0; i < 200; i++) {
        std::string request = "GET /" + std::to_string(i) + tail;
        text += line("10.0.0.1", "12/Sep/2025:10:00:00 +0200", request.c_str(), 404);
    }
    text += line("10.0.0.1", "12/Sep/2025:10:00:01 +0200", "GET /x", 404);
    text += line("10.0.0.1", "12/Sep/2025:10:00:02 +0200", "GET /x", 404);
    AttackData d = load(text);
    const Attacker &a = d.top[0];
    EXPECT_EQ(202, a.flagged);
    // 200 distinct paths overflow the table, which costs the path counts their exactness, while
    // flagged stays exact at 202. The repeated /x comes last and must still rise to the top.
    EXPECT_FALSE(a.paths_exact);
    ASSERT_FALSE(a.top_paths.empty());
    EXPECT_EQ("/x", a.top_paths[0].first);
    for (const auto &p : a.top_paths)
        EXPECT_LE(p.first.size(), 512u);
}

TEST_F(AttackSinkTest, DrawsASteadyProbeAllDayInEveryCellOfItsStrip)
{
    // A probe every three minutes all day: more minutes than the strip keeps
    // buckets for, so they grow, but never past a cell of twelve minutes:
    // every cell shows requests, and together they are all of them.
    std::string text;
    for (int m = 0; m < 24 * 60; m += 3) {
        char time[40];
        snprintf(time, sizeof time, "12/Sep/2025:%02d:%02d:00 +0200", m / 60, m % 60);
        text += line("192.0.2.9", time, "GET /.env", 404);
    }
    AttackData d = load(text);
    ASSERT_EQ(1u, d.top.size());
    // The span runs from 00:00 to 23:57, 1438 minutes counted inclusively; over 120 cells that
    // rounds up to 12 minutes a cell.
    EXPECT_EQ(12, d.strip_cell_minutes);
    const std::vector<int64_t> &strip = d.top[0].strip;
    ASSERT_EQ(ATTACK_STRIP_CELLS, strip.size());
    int64_t sum = 0;
    for (size_t i = 0; i < strip.size(); i++) {
        // Each cell covers four probes, and 120 times 4 is the 480 summed below. Buckets wider
        // than a cell would leave some cells empty.
        EXPECT_GT(strip[i], 0) << "cell " << i;
        sum += strip[i];
    }
    EXPECT_EQ(480, sum);
}

TEST_F(AttackSinkTest, GivesTheSameFiguresForAnyBlockSizeAndThreadCount)
{
    std::string text;
    for (int i = 0; i < 3000; i++) {
        char time[40];
        // The day changes with every line, so instants arrive far out of order. The remainders by
        // 7 and 13 give 91 addresses, each spread over the whole log, so that small blocks split
        // their requests.
        snprintf(time, sizeof time, "%02d/Sep/2025:%02d:%02d:00 +0200", 1 + i % 9, i % 24, i % 60);
        std::string ip = "10.0." + std::to_string(i % 7) + "." + std::to_string(i % 13);
        text += line(ip.c_str(), time, i % 5 == 0 ? "GET /wp-login.php" : "GET /", 200 + i % 3 * 100, 10,
                     i % 4 == 0 ? "curl/8" : "Mozilla/5.0");
    }
    // The baseline, loaded with the default block size; the loads below must match it, including
    // the order of the attackers.
    AttackData whole = load(text);
    for (const char *threads : {"1", "8"}) {
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(700);
        reset_run_state();
        AttackData d = load(text);
        EXPECT_EQ(whole.attackers, d.attackers);
        ASSERT_EQ(whole.top.size(), d.top.size());
        for (size_t i = 0; i < d.top.size(); i++) {
            EXPECT_EQ(whole.top[i].address, d.top[i].address);
            EXPECT_EQ(whole.top[i].requests, d.top[i].requests);
            EXPECT_EQ(whole.top[i].sessions, d.top[i].sessions);
            EXPECT_EQ(whole.top[i].strip, d.top[i].strip);
            EXPECT_EQ(whole.top[i].top_paths, d.top[i].top_paths);
        }
        ASSERT_EQ(whole.successes.size(), d.successes.size());
        for (size_t i = 0; i < d.successes.size(); i++)
            EXPECT_EQ(whole.successes[i].requests, d.successes[i].requests);
    }
}

TEST(TopCounter, IsExactWhileTheKeysFitThenReplacesTheSmallest)
{
    TopCounter top(3);
    for (const char *k : {"a", "b", "b", "c", "c"})
        top.add(k);
    EXPECT_TRUE(top.exact());
    using Rows = std::vector<std::pair<std::string, int64_t>>;
    // b and c tie at 2 and come out in the order they were first added.
    EXPECT_EQ((Rows{{"b", 2}, {"c", 2}, {"a", 1}}), top.top(3));
    top.add("d");  // takes the place of a, with its count as the error
    EXPECT_FALSE(top.exact());
    // d was added once but shows 2: the count of 1 taken over from a, plus its own. A count may
    // thus be too high once exact() is false. Asking for five rows gives the three there are.
    EXPECT_EQ((Rows{{"b", 2}, {"c", 2}, {"d", 2}}), top.top(5));
}

TEST(DistinctCount, CountsExactlyUpToItsCap)
{
    DistinctCount n(2);
    EXPECT_TRUE(n.add("x"));
    EXPECT_FALSE(n.add("x"));
    EXPECT_TRUE(n.add("y"));
    EXPECT_TRUE(n.exact());
    // A key beyond the cap is refused like a repeated one, so false does not prove the key was
    // seen before. From then on the count stays at 2 and is only a lower bound, which exact()
    // tells.
    EXPECT_FALSE(n.add("z"));
    EXPECT_FALSE(n.exact());
    EXPECT_EQ(2, n.count());
}
