/*
 * Drives the store's nominal capacity through its growth, its refusal to grow and its release,
 * checking the exact text printed at each step. Tests advance by raising the global counters,
 * mostly through take_record, which stores no entry, so huge capacities cost no memory. Paths that
 * end the process run in a child process, whose changes to the counters never reach the test
 * itself.
 */
#include "input/store/entry_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support.h"
#include "verbose.h"

namespace {

class EntryStore : public testing::Test {
protected:
    // The counters and flag_verbose are process-wide, so each test resets them on both sides. The
    // tests count on this reset leaving an allocated, empty store of capacity 1000.
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }

    // Takes one more record the way the loaders do; returns what that printed.
    static std::string take_record()
    {
        // Room is made before the count goes up: growth happens only when total_entries equals
        // max_entries on entry, so it is the 1001st record that grows the store, not the 1000th.
        return capture_stdout([] {
            mem_expand_dynamically();
            total_entries++;
        });
    }
};

TEST_F(EntryStore, StartsWithRoomForOneThousandRecords)
{
    EXPECT_EQ(1000, max_entries);
    EXPECT_EQ(0, total_entries);
}

TEST_F(EntryStore, GrowsByATenthOnlyWhenFull)
{
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ("", take_record());
    EXPECT_EQ(1000, max_entries);
    take_record();
    EXPECT_EQ(1100, max_entries);
    while (total_entries < 1100)
        take_record();
    EXPECT_EQ(1100, max_entries);
    take_record();
    EXPECT_EQ(1210, max_entries);
    EXPECT_EQ(1101, total_entries);
}

TEST_F(EntryStore, KeepsRecordsWhenItGrows)
{
    load_lines("9.9.9.9 - - [31/Aug/2025:00:11:42 +0000] \"GET /first HTTP/1.1\" 200 1 \"-\" \"UA\"\n", false);
    // These records only raise the counter, so entry 0 is the only one here that may be read back.
    while (total_entries < 1001)
        take_record();
    EXPECT_STREQ("/first", entry_at(0).url_path());
    EXPECT_STREQ("9.9.9.9", entry_at(0).ip_address());
}

TEST_F(EntryStore, ReportsGrowthUnderVerbose)
{
    flag_verbose = 1;
    while (total_entries < 1000)
        take_record();
    EXPECT_EQ("DEBUG: Dynamische Speichererweiterung von 1000 auf 1100 Einträge um Faktor 1.100000\n"
              "DEBUG: Speicher erfolgreich erweitert auf 9926400 Bytes\n",
              take_record());
    // The count stands at 1001 here. Filling up to 1100 prints nothing, which leaves the next
    // record to trigger the second growth.
    while (total_entries < 1100)
        take_record();
    EXPECT_EQ("DEBUG: Dynamische Speichererweiterung von 1100 auf 1210 Einträge um Faktor 1.100000\n"
              "DEBUG: Speicher erfolgreich erweitert auf 10919040 Bytes\n",
              take_record());
}

TEST_F(EntryStore, FreesOnceWithItsReport)
{
    EXPECT_EQ("\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n", capture_stdout(cleanup_memory));
    EXPECT_EQ(0, max_entries);
    EXPECT_EQ(0, total_entries);
    EXPECT_EQ("", capture_stdout(cleanup_memory));
}

TEST_F(EntryStore, ReportsTheGrownCapacityWhenFreed)
{
    // One record past 1000 lifts the capacity to 1100, and 1100 * 9024 gives the 9926400 bytes
    // expected below.
    while (total_entries < 1001)
        take_record();
    EXPECT_EQ("\nDEBUG: 9926400 Bytes Speicher werden freigegeben\n", capture_stdout(cleanup_memory));
}

TEST_F(EntryStore, FatalEndFreesAndExitsWithOne)
{
    // EXPECT_EXIT matches only the child's stderr, so dup2 sends stdout there first; without it
    // the pattern would have no report to match. The anchors rule out extra output.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            cleanup_and_exit();
        },
        testing::ExitedWithCode(1), "^\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n$");
}

TEST_F(EntryStore, FatalEndSaysSoUnderVerbose)
{
    flag_verbose = 1;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            cleanup_and_exit();
        },
        testing::ExitedWithCode(1),
        "^DEBUG: Programmende\\. Speicher wird freigegeben und mit NULL überschrieben\\.\n"
        "\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n$");
}

TEST_F(EntryStore, GrowsUpToTheLargestThirtyTwoBitCount)
{
    flag_verbose = 1;
    // 1952257861 * 1.1 is 2147483647.1, cut to exactly INT32_MAX, which still passes the limit
    // check. One record more gives 2147483648 and is refused.
    max_entries = total_entries = 1952257861;
    EXPECT_EQ("DEBUG: Dynamische Speichererweiterung von 1952257861 auf 2147483647 Einträge um Faktor 1.100000\n"
              "DEBUG: Speicher erfolgreich erweitert auf 19378892430528 Bytes\n",
              take_record());
    EXPECT_EQ(INT32_MAX, max_entries);
}

// Past the largest 32-bit count the growth ends the run with the expansion
// failure, whose figures are those of the capacity that was asked for.
struct LimitCase {
    // Given to both counters, so that the store counts as full and the next record must grow it.
    int32_t capacity;
    const char *printed;
};

TEST_F(EntryStore, EndsTheRunRatherThanGrowPastAThirtyTwoBitCount)
{
    const LimitCase cases[] = {
        {1952257862,
         "^ERROR: Speicher konnte nicht auf 2147483648 Einträge erweitert werden, \\.\\.\n"
         "ERROR: Benötigter Speicher: 19378892439552 Bytes\n"
         "\nDEBUG: 19378892439552 Bytes Speicher werden freigegeben\n$"},
        {INT32_MAX,
         "^ERROR: Speicher konnte nicht auf 2362232011 Einträge erweitert werden, \\.\\.\n"
         "ERROR: Benötigter Speicher: 21316781667264 Bytes\n"
         "\nDEBUG: 21316781667264 Bytes Speicher werden freigegeben\n$"},
    };
    for (const LimitCase &c : cases) {
        max_entries = total_entries = c.capacity;
        EXPECT_EXIT(
            {
                dup2(2, 1);
                mem_expand_dynamically();
            },
            testing::ExitedWithCode(1), c.printed)
            << c.capacity;
    }
}

TEST_F(EntryStore, TellsTheRefusedGrowthUnderVerbose)
{
    // The growth line is written before the limit is checked, so it appears even though the growth
    // is refused, while the success line does not. The ERROR lines are printed before
    // cleanup_and_exit adds its own line and the release report.
    flag_verbose = 1;
    max_entries = total_entries = INT32_MAX;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            mem_expand_dynamically();
        },
        testing::ExitedWithCode(1),
        "^DEBUG: Dynamische Speichererweiterung von 2147483647 auf 2362232011 Einträge um Faktor 1\\.100000\n"
        "ERROR: Speicher konnte nicht auf 2362232011 Einträge erweitert werden, \\.\\.\n"
        "ERROR: Benötigter Speicher: 21316781667264 Bytes\n"
        "DEBUG: Programmende\\. Speicher wird freigegeben und mit NULL überschrieben\\.\n"
        "\nDEBUG: 21316781667264 Bytes Speicher werden freigegeben\n$");
}

}  // namespace
