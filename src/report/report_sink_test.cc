// The report's figures from real loads: what the sink gathers must not
// depend on how the log falls into blocks or how many threads parse it.
#include "report/report_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "annotate/annotator.h"
#include "filter/filter_args.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "test_support.h"

namespace {

// Builds one access log line in the combined format. The byte count (10), the referrer ("-") and
// the zone (+0200) are the same in every line, so a test can vary only the address, time, request,
// status and agent.
std::string
line(const char *ip, const char *time, const char *request, int status, const char *agent)
{
    return std::string(ip) + " - - [" + time + " +0200] \"" + request + " HTTP/1.1\" " + std::to_string(status) +
           " 10 \"-\" \"" + agent + "\"\n";
}

class ReportSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        dir_ = make_temp_dir();
        path_ = dir_ + "/access.log";
    }
    // Block size and thread count outlive a test, one as a process-wide setting and the other in
    // the environment. Both are undone here, because a test that sets them would otherwise change
    // how later tests load.
    void TearDown() override
    {
        set_load_block_size(0);
        unsetenv("QUENDRIL_THREADS");
        reset_run_state();
    }

    // Writes the text to the one log path, replacing what an earlier load put there, and runs it
    // through a fresh sink. The sink starts empty each time but the run state does not, so a test
    // that loads twice calls reset_run_state() in between. finish() comes last, once the load has
    // returned.
    ReportData load(const std::string &text)
    {
        write_file(path_, text);
        ReportSink sink;
        DropSink drop;
        TeeSink tee(drop, sink);
        capture_stdout([&] { load_log_file_into(path_.c_str(), tee); });
        return sink.finish();
    }

    std::string dir_;
    std::string path_;
};

// Finds a rule by its label, so that tests need not fix the order of the rules. The result is both
// the index into ReportData::rules and the bit number in an address's rule mask; -1 means that no
// rule has the label.
int
rule_index(const char *label)
{
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++)
        if (std::string(annotation_text(uint32_t{1} << r)) == label)
            return r;
    return -1;
}

// A small attack: a scanner, two browsers, ties among the counts.
std::string
attack_log()
{
    return line("192.0.2.1", "12/Sep/2025:10:00:00", "GET /", 200, "Mozilla/5.0") +
           line("198.51.100.7", "12/Sep/2025:10:01:30", "GET /.git/config", 403, "curl/8.4") +
           line("192.0.2.1", "12/Sep/2025:10:02:00", "GET /about", 200, "Mozilla/5.0") +
           line("198.51.100.7", "12/Sep/2025:10:03:00", "GET /.env", 404, "curl/8.4") +
           line("203.0.113.9", "12/Sep/2025:09:59:00", "GET /.git/config", 403, "sqlmap/1.7") +
           line("203.0.113.9", "12/Sep/2025:10:04:00", "GET /index", 200, "sqlmap/1.7");
}

}  // namespace

TEST_F(ReportSinkTest, CountsTheEntriesAndRanksKeysAsTheTopListsDo)
{
    ReportData d = load(attack_log());
    EXPECT_EQ(6, d.loaded);
    EXPECT_EQ(6, d.passing);
    ASSERT_EQ(1u, d.files.size());
    EXPECT_EQ(path_, d.files[0].path);
    EXPECT_EQ(6, d.files[0].loaded);
    // Every address has two requests: the order of first appearance decides.
    ASSERT_EQ(3u, d.top_addresses.size());
    EXPECT_EQ("192.0.2.1", d.top_addresses[0].key);
    EXPECT_EQ("198.51.100.7", d.top_addresses[1].key);
    EXPECT_EQ("203.0.113.9", d.top_addresses[2].key);
    EXPECT_EQ(2, d.top_addresses[1].requests);
    EXPECT_EQ(2, d.top_addresses[1].flagged);
    EXPECT_EQ(0, d.top_addresses[0].flagged);
    EXPECT_EQ(3, d.distinct_addresses);
    // First and last seen by time, not by load order.
    EXPECT_EQ(d.top_addresses[2].first.seconds + 5 * 60, d.top_addresses[2].last.seconds);
    EXPECT_EQ(d.top_addresses[2].first.seconds, d.first.seconds);
    // The zone is held as the number its digits spell, +0200 as 200, not as 120 minutes.
    EXPECT_EQ(200, d.first.zone);
}

TEST_F(ReportSinkTest, GathersEachRuleWithItsAddressesAndPaths)
{
    ReportData d = load(attack_log());
    int git = rule_index("Git Access");
    int blocked = rule_index("Blocked Access");
    int scanner = rule_index("Scanner/Bot");
    ASSERT_GE(git, 0);
    EXPECT_EQ(2, d.rules[git].hits);
    EXPECT_EQ(2, d.rules[git].addresses);
    ASSERT_EQ(1u, d.rules[git].top_paths.size());
    EXPECT_EQ("/.git/config", d.rules[git].top_paths[0].first);
    EXPECT_EQ(2, d.rules[git].top_paths[0].second);
    EXPECT_EQ(2, d.rules[blocked].hits);
    // Both curl lines and both sqlmap lines count, even the plain /index with status 200, because
    // the agent alone triggers this rule.
    EXPECT_EQ(4, d.rules[scanner].hits);
    // The paths of a rule, the most frequent first, ties in load order.
    ASSERT_EQ(3u, d.rules[scanner].top_paths.size());
    EXPECT_EQ("/.git/config", d.rules[scanner].top_paths[0].first);
    EXPECT_EQ("/.env", d.rules[scanner].top_paths[1].first);
    EXPECT_EQ("/index", d.rules[scanner].top_paths[2].first);
    int64_t hits = 0;
    for (const ReportRule &r : d.rules)
        hits += r.hits;
    // One entry can hit several rules, so the hits add up to more than the four flagged entries.
    // The sum over the rules must match both the sink's own total and the global counter, which
    // holds this load alone only because SetUp reset the run state.
    EXPECT_EQ(hits, d.rule_hits);
    EXPECT_EQ(suspicious_patterns_count, d.rule_hits);
    EXPECT_EQ(4, d.flagged);
    uint32_t expected = (1u << git) | (1u << blocked) | (1u << scanner) | (1u << rule_index("Config Access"));
    EXPECT_EQ(expected, d.top_addresses[1].rules);
}

TEST_F(ReportSinkTest, CountsOnlyTheEntriesThatPassTheFilters)
{
    // The filter has to be in place before the load. It drops the two Mozilla lines, leaving four
    // entries from two addresses with statuses 403 (twice), 404 and 200; loaded still counts all
    // six.
    capture_stdout([] { parse_filter_argument("--useragent=curl,sqlmap"); });
    ReportData d = load(attack_log());
    EXPECT_EQ(6, d.loaded);
    EXPECT_EQ(4, d.passing);
    EXPECT_EQ(4, d.files[0].passing);
    ASSERT_EQ(2u, d.top_addresses.size());
    EXPECT_EQ("198.51.100.7", d.top_addresses[0].key);
    ASSERT_EQ(2u, d.top_agents.size());
    ASSERT_EQ(3u, d.statuses.size());
    EXPECT_EQ(403, d.statuses[0].first);
    EXPECT_EQ(2, d.statuses[0].second);
    EXPECT_EQ(4, d.methods[0].second);
    int64_t steps = 0;
    for (const ReportStep &s : d.steps)
        steps += s.requests;
    EXPECT_EQ(4, steps);
}

TEST_F(ReportSinkTest, GivesTheSameFiguresForAnyBlockSizeAndThreadCount)
{
    // Enough lines and keys that every block holds several, with a span of
    // days so that the steps are merged while the load runs.
    std::string text;
    for (int i = 0; i < 3000; i++) {
        char time[32];
        snprintf(time, sizeof time, "%02d/Sep/2025:%02d:%02d:00", 1 + i % 9, i % 24, i % 60);
        std::string ip = "10.0." + std::to_string(i % 7) + "." + std::to_string(i % 13);
        text += line(ip.c_str(), time, i % 5 == 0 ? "GET /wp-login.php" : "GET /", 200 + i % 3,
                     i % 4 == 0 ? "curl/8" : "Mozilla/5.0");
    }
    ReportData whole = load(text);
    // The times run from day 1, 00:00 to day 9, 23:59, which is 12,959 minutes. Hourly steps would
    // need 12959 / 60 + 1 = 216, over the limit of 200, so the step becomes a day and nine remain.
    EXPECT_EQ(1440, whole.step_minutes);
    EXPECT_EQ(9u, whole.steps.size());
    for (const char *threads : {"1", "8"}) {
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(700);
        // The previous load has left its counts in the run state; without the reset this load
        // would not start from the same point as the first.
        reset_run_state();
        ReportData d = load(text);
        EXPECT_EQ(whole.passing, d.passing);
        ASSERT_EQ(whole.top_addresses.size(), d.top_addresses.size());
        for (size_t i = 0; i < d.top_addresses.size(); i++) {
            EXPECT_EQ(whole.top_addresses[i].key, d.top_addresses[i].key);
            EXPECT_EQ(whole.top_addresses[i].requests, d.top_addresses[i].requests);
            EXPECT_EQ(whole.top_addresses[i].first.seconds, d.top_addresses[i].first.seconds);
        }
        ASSERT_EQ(whole.steps.size(), d.steps.size());
        for (size_t i = 0; i < d.steps.size(); i++) {
            EXPECT_EQ(whole.steps[i].requests, d.steps[i].requests);
            EXPECT_EQ(whole.steps[i].flagged, d.steps[i].flagged);
        }
        for (int r = 0; r < ANNOTATION_RULE_COUNT; r++)
            EXPECT_EQ(whole.rules[r].hits, d.rules[r].hits);
    }
}

TEST_F(ReportSinkTest, KeepsARulesHeavyPathsInBoundedRoomTheSameAtAnyThreadCount)
{
    // A scan of 3,000 different paths, and one path in every fifth line.
    std::string text;
    for (int i = 0; i < 3000; i++) {
        std::string request = i % 5 == 0 ? "GET /.git/config" : "GET /.git/objects/" + std::to_string(i);
        text += line("192.0.2.1", "12/Sep/2025:10:00:00", request.c_str(), 404, "curl/8");
    }
    int git = rule_index("Git Access");
    ReportData whole = load(text);
    // Errors are present only when the paths did not all fit. Here there are 2,401 different ones:
    // 2,400 objects and the repeated config path.
    ASSERT_FALSE(whole.rules[git].top_path_errors.empty());
    ASSERT_EQ(3u, whole.rules[git].top_paths.size());
    EXPECT_EQ("/.git/config", whole.rules[git].top_paths[0].first);
    int64_t count = whole.rules[git].top_paths[0].second;
    int64_t error = whole.rules[git].top_path_errors[0];
    // The true count is 3000 / 5 = 600. A kept count may be too high by at most its error, so
    // count is an upper bound and count - error a lower one, and 600 must lie between them.
    EXPECT_GE(count, 600);
    EXPECT_LE(count - error, 600);
    for (const char *threads : {"1", "8"}) {
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(700);
        reset_run_state();
        ReportData d = load(text);
        EXPECT_EQ(whole.rules[git].top_paths, d.rules[git].top_paths) << threads;
        EXPECT_EQ(whole.rules[git].top_path_errors, d.rules[git].top_path_errors) << threads;
    }
    // A rule whose paths fit is counted exactly.
    reset_run_state();
    // The block size of 700 and the eight threads from the loop still apply here, so exact
    // counting is checked under them as well.
    EXPECT_TRUE(load(attack_log()).rules[git].top_path_errors.empty());
}

TEST(ChooseStepMinutes, TakesTheFinestStepThatNeedsAtMostTwoHundred)
{
    struct Case {
        int64_t span;  // minutes from the first to the last
        // The cases sit on both sides of each change of step. A span of 999 minutes fits in fives
        // (999 / 5 + 1 = 200), while 1000 would need 201 and moves to hours. Beyond single days
        // the step grows by whole days: 3650 days need 203 steps of 18 days but only 193 of 19.
        int64_t step;
    } cases[] = {
        {0, 1},         {199, 1},          {200, 5},          {999, 5},
        {1000, 60},     {199 * 60, 60},    {200 * 60, 1440},  {199 * 1440, 1440},
        {200 * 1440, 2 * 1440}, {3650 * 1440, 19 * 1440},
    };
    for (const Case &c : cases) {
        int64_t step = choose_step_minutes(0, c.span);
        EXPECT_EQ(c.step, step) << c.span;
        // The + 1 counts the step that holds the last minute, since both ends of the span belong
        // to it.
        EXPECT_LE(c.span / step + 1, 200) << c.span;
    }
}

TEST(LogTimeMinutes, CountsCalendarMinutesBothWays)
{
    LogTime t = {31, 12, 1969, 23, 59, 0};
    // Minute 0 is 1 January 1970, 00:00, so the minute before it is -1; earlier times must count
    // down and not wrap.
    EXPECT_EQ(-1, log_time_minutes(t));
    LogTime leap = {29, 2, 2024, 10, 5, 0};
    LogTime back = minutes_to_log_time(log_time_minutes(leap));
    EXPECT_EQ(29, back.day);
    EXPECT_EQ(2, back.month);
    EXPECT_EQ(2024, back.year);
    EXPECT_EQ(10, back.hour);
    EXPECT_EQ(5, back.minute);
    LogTime next = {1, 3, 2024, 0, 0, 0};
    // 10:05 is minute 605 of its day, so 1440 - 605 = 835 minutes lead from 29 February to
    // midnight on 1 March. A calendar that missed the leap day would be off by 1440.
    EXPECT_EQ(log_time_minutes(leap) + (24 * 60 - 605), log_time_minutes(next));
}
