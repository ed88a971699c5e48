/*
 * Checks the two ranking reports, addresses and user agents, by comparing their printed text with
 * expected tables. A test builds access log lines as text, load_lines parses them into the global
 * entry store, and capture_stdout returns what the report prints from that store. Filters and
 * status codes are changed after loading and before the report runs, because the edits need
 * entries that already exist. Store and filter set are shared by the whole process, so the fixture
 * resets them around each test.
 */
#include "report/top_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "test_support.h"

namespace {

const char IP_TOP[] =
    "\nTOP 20 IP-ADRESSEN\n"
    "Rang | IP-Adresse       | Anzahl Anfragen\n"
    "-----|------------------|----------------\n";

const char UA_TOP[] =
    "\nTOP 20 USER AGENTS\n"
    "Rang | User Agent                          | Anzahl Anfragen\n"
    "-----|--------------------------------------|----------------\n";

// Only the address and the agent vary; every line starts out with status 200, so a test that needs
// failing entries changes the stored code afterwards.
std::string
line(const std::string &ip, const std::string &user_agent)
{
    return ip + " - - [01/Jan/2025:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"" + user_agent + "\"\n";
}

// The entries, one line per address, each address as often as its count.
std::string
lines_of_ips(std::initializer_list<std::pair<const char *, int>> counts)
{
    std::string text;
    for (const auto &[ip, count] : counts)
        for (int i = 0; i < count; i++)
            text += line(ip, "ua");
    return text;
}

class TopLists : public ::testing::Test {
  protected:
    // load_lines needs an allocated store, which this reset provides; the one in TearDown keeps
    // entries and filters from reaching the next test.
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

}  // namespace

// Nothing is loaded, so the heading still appears, followed by the notice in place of rows and
// total.
TEST_F(TopLists, SayNothingWasFoundWithoutPassingEntries)
{
    EXPECT_EQ(capture_stdout(show_top_x_ips),
              std::string(IP_TOP) + "Keine IP-Adressen in den gefilterten Daten gefunden.\n");
    EXPECT_EQ(capture_stdout(show_top_user_agents),
              std::string(UA_TOP) + "Keine User Agents in den gefilterten Daten gefunden.\n");
}

TEST_F(TopLists, RankByCountAndKeepFirstAppearanceAmongEqualCounts)
{
    // Interleaved, so that first appearance and position in the store differ.
    load_lines(line("10.0.0.3", "ua") + line("10.0.0.1", "ua") + line("10.0.0.2", "ua") +
                   lines_of_ips({{"10.0.0.2", 4}, {"10.0.0.1", 4}, {"10.0.0.9", 2}, {"10.0.0.3", 1}}),
               false);

    EXPECT_EQ(capture_stdout(show_top_x_ips), std::string(IP_TOP) +
                                                  "1    | 10.0.0.1         | 5\n"
                                                  "2    | 10.0.0.2         | 5\n"
                                                  "3    | 10.0.0.3         | 2\n"
                                                  "4    | 10.0.0.9         | 2\n"
                                                  "\nInsgesamt 4 verschiedene IP-Adressen gefunden.\n");
}

TEST_F(TopLists, ShowTwentyRowsAndCountEveryDistinctKey)
{
    std::string text;
    for (int i = 0; i < 25; i++)
        text += line("1.1.1.1", "agent-" + std::to_string(i));
    // The second agent-24 lifts the last key seen to rank 1. The others tie at 1 and follow in
    // load order, so rank n holds agent-(n-2): rank 20 is agent-18, and agent-19 falls just off
    // the list while still counting towards the 25.
    text += line("1.1.1.1", "agent-24");
    load_lines(text, false);

    std::string out = capture_stdout(show_top_user_agents);

    EXPECT_EQ(out.find(UA_TOP), 0u);
    EXPECT_NE(out.find("1    | agent-24                           | 2\n2    | agent-0 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n20   | agent-18                           | 1\n\nInsgesamt 25 verschiedene User Agents "
                       "gefunden.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("agent-19 "), std::string::npos);
}

TEST_F(TopLists, FindTheHeaviestClientBehindThousandsOfOthers)
{
    std::string text;
    // The pair i / 256 and i % 256 differs for every i, giving 3000 distinct addresses; the heavy
    // one comes after them all and makes 3001.
    for (int i = 0; i < 3000; i++)
        text += line("10." + std::to_string(i / 256) + ".0." + std::to_string(i % 256), "ua");
    for (int i = 0; i < 7; i++)
        text += line("192.168.1.1", "ua");
    load_lines(text, false);

    std::string out = capture_stdout(show_top_x_ips);

    // Starting the match at the dashes pins rank 1 directly below the heading.
    EXPECT_NE(out.find("-----\n1    | 192.168.1.1      | 7\n2    | 10.0.0.0         | 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nInsgesamt 3001 verschiedene IP-Adressen gefunden.\n"), std::string::npos);
}

TEST_F(TopLists, TellKeysApartByLetterCaseAndPrintLongKeysWhole)
{
    // At 60 characters this agent is wider than its column, so it gets no padding and pushes the
    // count to the right.
    std::string long_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
    load_lines(line("1.1.1.1", "curl") + line("1.1.1.1", "Curl") + line("1.1.1.1", "curl") +
                   line("1.1.1.1", long_agent),
               false);

    EXPECT_EQ(capture_stdout(show_top_user_agents), std::string(UA_TOP) +
                                                        "1    | curl                               | 2\n"
                                                        "2    | Curl                               | 1\n"
                                                        "3    | " + long_agent + " | 1\n"
                                                        "\nInsgesamt 3 verschiedene User Agents gefunden.\n");
}

TEST_F(TopLists, CountOnlyThePassingEntries)
{
    load_lines(lines_of_ips({{"1.1.1.1", 3}, {"2.2.2.2", 2}}), false);
    for (int i = 0; i < 3; i++)
        set_entry_status_code(i, 404);
    filters.status_filters[0] = {404, 1};
    filters.status_filter_count = 1;

    EXPECT_EQ(capture_stdout(show_top_x_ips), std::string(IP_TOP) +
                                                  "1    | 2.2.2.2          | 2\n"
                                                  "\nInsgesamt 1 verschiedene IP-Adressen gefunden.\n");
}

// Many thousands of entries are counted in blocks and shares that are added
// up afterwards: the ranking must still be that of one pass in load order.
// The keys come back in skewed, interleaved runs, so that many counts tie
// and the first appearances of tied keys lie in different blocks; every
// third entry fails the filter.
TEST_F(TopLists, RankTheSameWhenTheCountIsSplitAcrossBlocks)
{
    const int entries = 30000;
    std::string text;
    std::vector<std::string> keys;
    for (int i = 0; i < entries; i++) {
        // 7919 shares no factor with 1000, so each run of 1000 lines visits every k once.
        // Multiples of 5 are then replaced by the heavy keys, leaving 800 light keys with 30 lines
        // each, of which 20 pass the filter. The eight heavy keys take the top ranks, and the
        // other twelve rows are decided purely by first appearance.
        int k = (i * 7919) % 1000;
        if (i % 5 == 0)
            k = (i / 4000) * 3;  // a few heavy keys, each in its own stretch
        // Splitting at 250 keeps the last part a valid octet and the mapping unique: k = 999
        // becomes 10.0.3.249.
        keys.push_back("10.0." + std::to_string(k / 250) + "." + std::to_string(k % 250));
        text += line(keys.back(), "ua");
    }
    load_lines(text, false);
    for (int i = 0; i < entries; i += 3)
        set_entry_status_code(i, 404);
    filters.status_filters[0] = {404, 1};
    filters.status_filter_count = 1;

    // One pass in load order and a stable sort by count.
    std::vector<std::pair<std::string, int>> rows;
    std::map<std::string, size_t> row_of;
    for (int i = 0; i < entries; i++) {
        // Must skip the same entries that were set to 404 above, before the key is recorded,
        // because first appearance counts among passing entries only.
        if (i % 3 == 0)
            continue;
        // rows.size() is the index the new row is about to get; for a known key try_emplace
        // ignores it and returns the existing position.
        auto [at, added] = row_of.try_emplace(keys[i], rows.size());
        if (added)
            rows.push_back({keys[i], 0});
        rows[at->second].second++;
    }
    // Stability matters: rows stand in order of first appearance, and an unstable sort could
    // shuffle the many ties.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::string expected = IP_TOP;
    char row[96];
    for (int rank = 1; rank <= 20; rank++) {
        snprintf(row, sizeof row, "%-4d | %-16s | %d\n", rank, rows[rank - 1].first.c_str(), rows[rank - 1].second);
        expected += row;
    }
    expected += "\nInsgesamt " + std::to_string(rows.size()) + " verschiedene IP-Adressen gefunden.\n";

    EXPECT_EQ(capture_stdout(show_top_x_ips), expected);
}

// On a terminal a key is escaped and then padded, so the short escaped key
// still fills its cell; a key that differs only in its control bytes stays a
// key of its own.
TEST_F(TopLists, EscapeControlBytesOfTheKeysOnlyOnATerminal)
{
    load_lines(line("1.1.1.1\x07", "\x1B]0;PWNED\x07\x1B[2J") + line("1.1.1.1\x07", "\x1B[2J") +
                   line("1.1.1.1", "\x1B[2J"),
               false);
    // The capture sends output to a temporary file, so the terminal case has to be forced.
    set_stdout_is_terminal(1);
    EXPECT_EQ(capture_stdout(show_top_x_ips), std::string(IP_TOP) +
                                                  "1    | 1.1.1.1\\x07      | 2\n"
                                                  "2    | 1.1.1.1          | 1\n"
                                                  "\nInsgesamt 2 verschiedene IP-Adressen gefunden.\n");
    EXPECT_EQ(capture_stdout(show_top_user_agents), std::string(UA_TOP) +
                                                        "1    | \\x1B[2J                            | 2\n"
                                                        "2    | \\x1B]0;PWNED\\x07\\x1B[2J            | 1\n"
                                                        "\nInsgesamt 2 verschiedene User Agents gefunden.\n");
    set_stdout_is_terminal(0);
    // Raw control bytes count as one character each in the padding, so the same keys are followed
    // by more spaces than in their escaped form.
    EXPECT_EQ(capture_stdout(show_top_user_agents), std::string(UA_TOP) +
                                                        "1    | \x1B[2J                               | 2\n"
                                                        "2    | \x1B]0;PWNED\x07\x1B[2J                     | 1\n"
                                                        "\nInsgesamt 2 verschiedene User Agents gefunden.\n");
    // reset_run_state makes no direct call to this setting, so the test replaces its forced value
    // itself.
    set_stdout_is_terminal(-1);
}
