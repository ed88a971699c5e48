/*
 * Checks the printed table against exact text: log lines are loaded, show_filtered_entries runs
 * with its output captured, and rows, order and closing line are compared. The store and the
 * filters are shared by the process, so the fixture resets them around each test, and a test loads
 * its lines before it changes statuses or sets a filter. Rows are recognised by the year at their
 * start, so all test entries are dated 2025.
 */
#include "report/entry_table.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "test_support.h"

namespace {

const char TABLE_TOP[] =
    "\n"
    "| TIMESTAMP           | IP-ADRESSE      | METHODE | URL/PFAD               | STATUS | BYTES | REFERRER             | USER-AGENT           | ANNOTATION           |\n"
    "|---------------------|-----------------|---------|------------------------|--------|-------|----------------------|----------------------|----------------------|\n";

// The index is simply appended to the address, even past 255: entry 199999 gets 10.0.0.199999,
// still within the 15 characters of its cell. All lines have status 200, so a test can single out
// entries by changing that.
std::string
numbered_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; i++)
        lines += "10.0.0." + std::to_string(i) +
                 " - - [01/Jan/2025:00:00:00 +0000] \"GET /page HTTP/1.1\" 200 1 \"-\" \"ua\"\n";
    return lines;
}

// The newline and the year tie the match to the start of a data row; the heading and the rule
// below it do not count.
int
count_rows(const std::string &out)
{
    int rows = 0;
    for (size_t at = out.find("\n| 2025"); at != std::string::npos; at = out.find("\n| 2025", at + 1))
        rows++;
    return rows;
}

class ShowFilteredEntries : public ::testing::Test {
  protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

}  // namespace

TEST_F(ShowFilteredEntries, PrintsEachFieldPaddedOrCutToItsColumn)
{
    // Text cells are cut, so PROPFIND loses its last letter and the time loses its offset after 19
    // characters. Numbers have just a minimum width: 1234567 stays whole and pushes the rest of
    // its row to the right.
    load_lines("2001:0db8:85a3:0000:0000:8a2e:0370:7334 - - [31/Aug/2025:00:11:42 +0200] "
               "\"PROPFIND /a/very/long/path/that/goes/past/the/column HTTP/1.1\" 207 1234567 "
               "\"https://referrer.example/page\" \"Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko\"\n"
               "1.2.3.4 - - [01/Sep/2025:23:59:05 +0000] \"GET / HTTP/1.1\" 200 0 \"-\" \"curl\"\n",
               false);
    set_entry_annotation(0, "Rare Method,Long Payload,More");

    std::string out = capture_stdout([] { show_filtered_entries(0); });

    EXPECT_EQ(out, std::string(TABLE_TOP) +
                       "| 2025-08-31T00:11:42 | 2001:0db8:85a3: | PROPFIN | /a/very/long/path/that/goes/past | 207    "
                       "| 1234567 | https://referrer.exa | Mozilla/5.0 (X11; Linux x86_64 | Rare Method,Long Pay |\n"
                       "| 2025-09-01T23:59:05 | 1.2.3.4         | GET     | /                                | 200    "
                       "| 0     | -                    | curl                           |                      |\n"
                       "\nInsgesamt 2 Einträge gefunden.\n");
}

TEST_F(ShowFilteredEntries, StopsAtTheLimitAndReportsAllPassingEntries)
{
    struct Case {
        int loaded;
        int limit;
        int rows;
        const char *closing;
    } cases[] = {
        {25, 10, 10, "\n10 Zeilen von insgesamt 25 Einträgen (gefiltert) angezeigt.\n"},
        {3, 10, 3, "\n3 Zeilen von insgesamt 3 Einträgen (gefiltert) angezeigt.\n"},
        {25, 0, 25, "\nInsgesamt 25 Einträge gefunden.\n"},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not once per case; without this reset the second case would
        // start with the entries of the first.
        reset_run_state();
        load_lines(numbered_lines(c.loaded), false);
        std::string out = capture_stdout([&] { show_filtered_entries(c.limit); });
        EXPECT_EQ(count_rows(out), c.rows) << c.loaded << " " << c.limit;
        // Must hold before the subtraction below, which is unsigned and would wrap to a huge
        // position if the output were shorter than the closing line.
        ASSERT_GE(out.size(), strlen(c.closing));
        EXPECT_EQ(out.substr(out.size() - strlen(c.closing)), c.closing);
    }
}

TEST_F(ShowFilteredEntries, SaysSoWhenNoEntryPasses)
{
    EXPECT_EQ(capture_stdout([] { show_filtered_entries(10); }),
              std::string(TABLE_TOP) +
                  "\n0 Zeilen von insgesamt 0 Einträgen (gefiltert) angezeigt.\n"
                  "Keine Einträge gefunden, die dem Filter entsprechen.\n");
    EXPECT_EQ(capture_stdout([] { show_filtered_entries(0); }),
              std::string(TABLE_TOP) +
                  "\nInsgesamt 0 Einträge gefunden.\n"
                  "Keine Einträge gefunden, die dem Filter entsprechen.\n");
}

TEST_F(ShowFilteredEntries, ShowsOnlyTheEntriesThatPassTheFilters)
{
    load_lines(numbered_lines(5), false);
    set_entry_status_code(1, 404);
    set_entry_status_code(3, 404);
    // With 0 beside the status the filter keeps the matching entries, here numbers 1 and 3. The
    // limit then shows one of them while the closing line still counts both.
    filters.status_filters[0] = {404, 0};
    filters.status_filter_count = 1;

    std::string out = capture_stdout([] { show_filtered_entries(1); });

    EXPECT_EQ(count_rows(out), 1);
    EXPECT_NE(out.find("| 10.0.0.1        |"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 Zeilen von insgesamt 2 Einträgen (gefiltert) angezeigt.\n"), std::string::npos);
}

// The filters are tested for growing windows of entries ahead of the rows:
// the rows must be the first passing entries in load order, wherever the
// windows end, with the preview's limit and without one.
TEST_F(ShowFilteredEntries, ShowsTheFirstPassingEntriesAcrossManyWindows)
{
    const int entries = 200000;
    // The pairs lie on the edges of windows that begin at 4096 entries and double: 4096, then 4096
    // + 8192 = 12288, then 12288 + 16384 = 28672. The last entry of the store is included too.
    const int passing[] = {4095, 4096, 12287, 12288, 28671, 70000, 131071, 131072, 199999};
    load_lines(numbered_lines(entries), false);
    for (int i : passing)
        set_entry_status_code(i, 404);
    filters.status_filters[0] = {404, 0};
    filters.status_filter_count = 1;

    // With limit 7 the last row shown is entry 131071, so the two passing entries after it must be
    // counted but not printed.
    for (int limit : {0, 7}) {
        std::string out = capture_stdout([&] { show_filtered_entries(limit); });
        // The address cell of each row, in the order printed.
        std::string shown, expected;
        // The step of 1 passes the newline. The address cell starts 24 characters into the row: 2
        // for the left border, 19 for the time and 3 for the separator.
        for (size_t at = out.find("\n| 2025"); at != std::string::npos; at = out.find("\n| 2025", at + 1))
            shown += out.substr(at + 1 + 24, 15) + "\n";
        int rows = limit == 0 ? 9 : limit;
        for (int k = 0; k < rows; k++) {
            std::string ip = "10.0.0." + std::to_string(passing[k]);
            expected += ip + std::string(15 - ip.size(), ' ') + "\n";
        }
        EXPECT_EQ(shown, expected) << limit;
        EXPECT_NE(out.find(limit == 0 ? "\nInsgesamt 9 Einträge gefunden.\n"
                                      : "\n7 Zeilen von insgesamt 9 Einträgen (gefiltert) angezeigt.\n"),
                  std::string::npos)
            << limit;
    }
}

// Only a terminal gets the escapes, and its cells pad and cut the escaped
// text: the three control bytes of the user agent take twelve characters of
// its thirty, so less of the agent's name fits than in the raw cell.
TEST_F(ShowFilteredEntries, EscapesControlBytesOfTheLogOnlyOnATerminal)
{
    load_lines("10.0.0.1\x1B[8m - - [31/Aug/2025:00:11:42 +0000] \"GET /\x1B[2J HTTP/1.1\" 200 5 \"\x07\" "
               "\"\x1B]0;PWNED\x07\x1B[2JMozilla/5.0 Grüße\"\n",
               false);
    // On a terminal the agent cell holds 12 characters of escapes, 11 of plain control text and
    // the 7 of Mozilla, which makes 30. Raw, the controls take 3, so the text runs on to the ü,
    // which counts as two bytes. The escaped address fills its 15 characters exactly.
    struct Case {
        int terminal;
        const char *row;
    } cases[] = {
        {1, "| 2025-08-31T00:11:42 | 10.0.0.1\\x1B[8m | GET     | /\\x1B[2J                         | 200    "
            "| 5     | \\x07                 | \\x1B]0;PWNED\\x07\\x1B[2JMozilla |                      |\n"},
        {0, "| 2025-08-31T00:11:42 | 10.0.0.1\x1B[8m    | GET     | /\x1B[2J                            | 200    "
            "| 5     | \x07                    | \x1B]0;PWNED\x07\x1B[2JMozilla/5.0 Grü |                      |\n"},
    };
    for (const Case &c : cases) {
        set_stdout_is_terminal(c.terminal);
        std::string out = capture_stdout([] { show_filtered_entries(0); });
        EXPECT_EQ(out, std::string(TABLE_TOP) + c.row + "\nInsgesamt 1 Einträge gefunden.\n")
            << "terminal: " << c.terminal;
    }
    set_stdout_is_terminal(-1);
}
