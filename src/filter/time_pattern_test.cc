/*
 * Checks the wildcard comparison, the midnight detection, the range match, the validation dialog
 * and the field formatter against literal results, mostly in tables of rows. The range helper sets
 * is_cross_midnight from the bounds just as validate_time_filter does, so the matching tests need
 * no console. The validation tests run in a fixture that resets the run state around each test;
 * they capture standard output and feed standard input where a question is expected or must be
 * shown not to come. Output is compared as whole strings, so a changed blank fails too.
 */
#include "filter/time_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace
{

// Must equal the wildcard value of the pattern code; another number would be compared like an
// ordinary field.
constexpr int ANY = -1;

// Written year first, as on the command line; stored in LogTime's own order.
LogTime
at(int year, int month, int day, int hour, int minute, int second)
{
    // The initializer fills LogTime by position, day before month before year; two swapped fields
    // would still compile and quietly change the rows.
    return LogTime{day, month, year, hour, minute, second};
}

// Supplies a fixed date for rows in which only the time of day decides.
LogTime
on_day(int hour, int minute, int second)
{
    return at(2025, 8, 31, hour, minute, second);
}

// The flag has to be computed here because time_matches_pattern relies on it: 22:00:00 to 06:00:00
// with flag 0 would ask for a time both at or after 22:00:00 and at or before 06:00:00, and match
// nothing.
TimeRangeFilter
range(LogTime start, LogTime end)
{
    TimeRangeFilter f{};
    f.start = start;
    f.end = end;
    f.is_cross_midnight = is_cross_midnight_range(start, end);
    return f;
}

// Each of the two lines ends in the newline that puts adds.
const std::string CROSS_MIDNIGHT_INFO = "INFO: Cross-midnight pattern detected. Filter will match entries "
                                        "from start time until midnight AND from "
                                        "midnight until end time.\n"
                                        "      Example: 22:00-06:00 matches 22:00-23:59 AND 00:00-06:00\n";

} // namespace

// In the row 07:59:59 against 08:00:00 with a wildcard date, the year 2030 is skipped and hour 7
// below 8 gives -1 before the larger minute and second are read.
TEST(CompareTimes, SkipsWildcardsAndDecidesByTheMostSignificantField)
{
    struct Row {
        LogTime t;
        LogTime p;
        int expected;
    } rows[] = {
        {at(2025, 8, 31, 12, 0, 0), at(ANY, ANY, ANY, ANY, ANY, ANY), 0},
        {at(1970, 1, 1, 0, 0, 0), at(ANY, ANY, ANY, ANY, ANY, ANY), 0},
        {at(2025, 8, 31, 12, 0, 0), at(2025, 8, 31, 12, 0, 0), 0},
        {at(2024, 12, 31, 23, 59, 59), at(2025, 1, 1, 0, 0, 0), -1},
        {at(2025, 9, 1, 0, 0, 0), at(2025, 8, 31, 23, 59, 59), 1},
        {at(2025, 8, 31, 12, 0, 0), at(2026, ANY, ANY, ANY, ANY, ANY), -1},
        {at(2030, 1, 1, 7, 59, 59), at(ANY, ANY, ANY, 8, 0, 0), -1},
        {at(1999, 12, 31, 18, 0, 1), at(ANY, ANY, ANY, 18, 0, 0), 1},
        {at(2025, 8, 15, 3, 0, 0), at(ANY, 8, ANY, ANY, ANY, ANY), 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(compare_times(r.t, r.p), r.expected)
            << r.t.year << "-" << r.t.month << "-" << r.t.day << " " << r.t.hour << ":" << r.t.minute << ":"
            << r.t.second;
}

// A wildcard on either side lets dates agree, so 2025-*-* and *-09-* count as the same day. From
// 22:*:00 to 22:10:00 the equal hours lead on to the minutes, where the wildcard ends the test
// with 0.
TEST(IsCrossMidnightRange, NeedsAgreeingDatesAndALaterStartTimeOfDay)
{
    struct Row {
        LogTime start;
        LogTime end;
        int expected;
    } rows[] = {
        {at(ANY, ANY, ANY, 22, 0, 0), at(ANY, ANY, ANY, 6, 0, 0), 1},
        {at(ANY, ANY, ANY, 8, 0, 0), at(ANY, ANY, ANY, 18, 0, 0), 0},
        {at(2025, 8, 31, 22, 0, 0), at(2025, 8, 31, 6, 0, 0), 1},
        {at(2025, 8, 31, 22, 0, 0), at(2025, 9, 1, 6, 0, 0), 0},
        {at(2025, ANY, ANY, 22, 0, 0), at(ANY, 9, ANY, 6, 0, 0), 1},
        {at(ANY, ANY, ANY, 22, 30, 0), at(ANY, ANY, ANY, 22, 10, 0), 1},
        {at(ANY, ANY, ANY, 22, ANY, ANY), at(ANY, ANY, ANY, 6, ANY, ANY), 1},
        {at(ANY, ANY, ANY, ANY, 30, ANY), at(ANY, ANY, ANY, ANY, 10, ANY), 0},
        {at(ANY, ANY, ANY, 22, ANY, 0), at(ANY, ANY, ANY, 22, 10, 0), 0},
        {at(ANY, ANY, ANY, 10, 0, 30), at(ANY, ANY, ANY, 10, 0, 10), 1},
        {at(ANY, ANY, ANY, 10, 0, 10), at(ANY, ANY, ANY, 10, 0, 10), 0},
        {at(ANY, ANY, ANY, 10, 0, ANY), at(ANY, ANY, ANY, 10, 0, 5), 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(is_cross_midnight_range(r.start, r.end), r.expected)
            << r.start.hour << ":" << r.start.minute << ":" << r.start.second << " to " << r.end.hour << ":"
            << r.end.minute << ":" << r.end.second;
}

TEST(TimeMatchesPattern, MatchesTheClosedRangeOrBothWindowsAroundMidnight)
{
    // Both bounds belong to the range: 18:00:00 matches, 18:00:01 does not.
    TimeRangeFilter day = range(at(ANY, ANY, ANY, 8, 0, 0), at(ANY, ANY, ANY, 18, 0, 0));
    TimeRangeFilter night = range(at(ANY, ANY, ANY, 22, 0, 0), at(ANY, ANY, ANY, 6, 0, 0));
    // Both windows lie on 31 August, 00:00:00 to 06:00:00 and 22:00:00 to the end of the day, so 1
    // September 01:00:00 stays outside.
    TimeRangeFilter dated_night = range(at(2025, 8, 31, 22, 0, 0), at(2025, 8, 31, 6, 0, 0));
    // The dates differ, so the flag stays 0 and full timestamps are compared: one span from the
    // evening into the next morning.
    TimeRangeFilter two_days = range(at(2025, 8, 31, 22, 0, 0), at(2025, 9, 1, 6, 0, 0));
    // Equal hours with minute 30 after 10 wrap around midnight, leaving out just 22:10:01 to
    // 22:29:59.
    TimeRangeFilter minutes = range(at(ANY, ANY, ANY, 22, 30, 0), at(ANY, ANY, ANY, 22, 10, 0));
    // Reading stops at the wildcard minute, so end hour 6 covers the whole hour: 06:59:59 fits,
    // 07:00:00 does not.
    TimeRangeFilter hours_only = range(at(ANY, ANY, ANY, 22, ANY, ANY), at(ANY, ANY, ANY, 6, ANY, ANY));
    // Without hours no wrap is detected, and a minute cannot be at least 30 and at most 10, so
    // nothing matches.
    TimeRangeFilter minutes_only = range(at(ANY, ANY, ANY, ANY, 30, ANY), at(ANY, ANY, ANY, ANY, 10, ANY));
    TimeRangeFilter one_second = range(at(ANY, ANY, ANY, 12, 0, 0), at(ANY, ANY, ANY, 12, 0, 0));
    // Stops the test at once if a flag is wrong, since the rows below would then exercise the
    // other branch.
    ASSERT_TRUE(night.is_cross_midnight);
    ASSERT_FALSE(two_days.is_cross_midnight);

    struct Row {
        const char *what;
        // Refers to the local filters above, which therefore have to outlive the rows.
        const TimeRangeFilter &f;
        LogTime t;
        int expected;
    } rows[] = {
        {"day start", day, at(1999, 1, 2, 8, 0, 0), 1},
        {"day end", day, at(2030, 5, 6, 18, 0, 0), 1},
        {"day before", day, on_day(7, 59, 59), 0},
        {"day after", day, on_day(18, 0, 1), 0},
        {"night late", night, on_day(23, 30, 0), 1},
        {"night midnight", night, on_day(0, 0, 0), 1},
        {"night end", night, on_day(6, 0, 0), 1},
        {"night just after end", night, on_day(6, 0, 1), 0},
        {"night noon", night, on_day(12, 0, 0), 0},
        {"night start", night, on_day(22, 0, 0), 1},
        {"dated night early", dated_night, at(2025, 8, 31, 0, 0, 0), 1},
        {"dated night six", dated_night, at(2025, 8, 31, 6, 0, 0), 1},
        {"dated night late", dated_night, at(2025, 8, 31, 23, 59, 59), 1},
        {"dated night next day", dated_night, at(2025, 9, 1, 1, 0, 0), 0},
        {"dated night noon", dated_night, at(2025, 8, 31, 12, 0, 0), 0},
        {"two days evening", two_days, at(2025, 8, 31, 23, 0, 0), 1},
        {"two days morning", two_days, at(2025, 9, 1, 5, 59, 59), 1},
        {"two days first evening too early", two_days, at(2025, 8, 31, 21, 59, 59), 0},
        {"two days after", two_days, at(2025, 9, 1, 6, 0, 1), 0},
        {"minutes before gap", minutes, on_day(22, 10, 0), 1},
        {"minutes gap start", minutes, on_day(22, 10, 1), 0},
        {"minutes gap end", minutes, on_day(22, 29, 59), 0},
        {"minutes after gap", minutes, on_day(22, 30, 0), 1},
        {"minutes morning", minutes, on_day(9, 15, 0), 1},
        {"hours only start", hours_only, on_day(22, 0, 0), 1},
        {"hours only last", hours_only, on_day(6, 59, 59), 1},
        {"hours only after", hours_only, on_day(7, 0, 0), 0},
        {"hours only before", hours_only, on_day(21, 59, 59), 0},
        {"minutes only never", minutes_only, on_day(10, 20, 0), 0},
        {"minutes only never either", minutes_only, on_day(10, 30, 0), 0},
        {"one second", one_second, at(2021, 3, 4, 12, 0, 0), 1},
        {"one second later", one_second, at(2021, 3, 4, 12, 0, 1), 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(time_matches_pattern(r.t, r.f), r.expected) << r.what;
}

TEST(TimeMatchesPattern, IgnoresTheExclusionFlag)
{
    TimeRangeFilter f = range(at(ANY, ANY, ANY, 8, 0, 0), at(ANY, ANY, ANY, 18, 0, 0));
    // Set after the range is built; 09:00:00 lies within 08:00:00 to 18:00:00, so the result must
    // still be 1.
    f.is_exclude = 1;
    EXPECT_EQ(time_matches_pattern(on_day(9, 0, 0), f), 1);
}

class ValidateTimeFilter : public testing::Test
{
  protected:
    void SetUp() override
    {
        reset_run_state();
    }
    void TearDown() override
    {
        reset_run_state();
    }
};

TEST_F(ValidateTimeFilter, AcceptsACrossMidnightRangeWithItsTwoInfoLines)
{
    TimeRangeFilter f{};
    f.start = at(ANY, ANY, ANY, 22, 0, 0);
    f.end = at(ANY, ANY, ANY, 6, 0, 0);
    // Starts as the opposite of the expected result, so a call that never ran could not pass.
    int result = 0;
    std::string out = capture_stdout([&] { result = validate_time_filter(&f); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.is_cross_midnight, 1);
    EXPECT_EQ(out, CROSS_MIDNIGHT_INFO);
}

TEST_F(ValidateTimeFilter, AcceptsAnOrdinaryRangeSilentlyAndClearsTheFlag)
{
    TimeRangeFilter f{};
    f.start = at(2025, 8, 31, 8, 0, 0);
    f.end = at(2025, 8, 31, 18, 0, 0);
    // A stale flag from an earlier range must be overwritten with 0, not just left alone when no
    // wrap is found.
    f.is_cross_midnight = 1;
    int result = 0;
    std::string out = capture_stdout([&] { result = validate_time_filter(&f); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.is_cross_midnight, 0);
    EXPECT_EQ(out, "");
}

TEST_F(ValidateTimeFilter, RefusesAStartYearAfterTheEndYearWithoutAsking)
{
    TimeRangeFilter f{};
    f.start = at(2026, ANY, ANY, ANY, ANY, ANY);
    f.end = at(2025, ANY, ANY, ANY, ANY, ANY);
    int result = 1;
    // The waiting 1 would accept the range if the question were asked; result 0 and the missing
    // prompt show that the year check returned first.
    std::string out = with_stdin("1\n", [&] { result = validate_time_filter(&f); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "ERROR: Start year (2026) is after end year (2025)\n");
}

TEST_F(ValidateTimeFilter, RefusesAReversedYearAfterCollectingWarningsWithoutAsking)
{
    // The year check comes before the question, so the warnings are never shown.
    TimeRangeFilter f{};
    f.start = at(2026, ANY, ANY, ANY, ANY, ANY);
    // Month 8 and day 1 against wildcard starts put two warnings in the buffer before 2026 after
    // 2025 refuses the range.
    f.end = at(2025, 8, 1, ANY, ANY, ANY);
    int result = 1;
    std::string out = with_stdin("1\n", [&] { result = validate_time_filter(&f); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "ERROR: Start year (2026) is after end year (2025)\n");
}

TEST_F(ValidateTimeFilter, AsksOnceForAllWarningsAndTakesTheAnswer)
{
    // Each warning ends in a blank, which remains before the newline of the joined line. The
    // prompt has no newline, so the error text of a rejected answer follows it directly.
    const std::string question = "WARNING: Start year is wildcard but end year is specific. "
                                 "WARNING: Start month is wildcard but end month is specific. \n"
                                 "Continue anyway? (1=Yes, 0=No): ";
    // Blank lines are passed over, while 5 and "ja" print an error and the next line decides,
    // without the question being repeated. The empty input is the end of standard input and
    // refuses.
    struct Row {
        const char *input;
        int expected;
        std::string after_question;
    } rows[] = {
        {"1\n", 1, ""},
        {"0\n", 0, ""},
        {"b\n", 0, ""},
        {"m\n", 0, ""},
        {"q\n", 0, ""},
        {"", 0, ""},
        {"\n\n1\n", 1, ""},
        {"5\n1\n", 1, "ERROR: Wert muss zwischen 0 und 1 liegen. Bitte erneut versuchen.\n"},
        {"ja\n0\n", 0, "ERROR: 'ja' ist keine gültige Zahl. Bitte erneut versuchen.\n"},
    };
    for (const Row &r : rows) {
        TimeRangeFilter f{};
        f.start = at(ANY, ANY, ANY, 8, 0, 0);
        f.end = at(2025, 8, ANY, 18, 0, 0);
        // Neither 0 nor 1, so a missing assignment fails in accepting and refusing rows alike.
        int result = -9;
        std::string out = with_stdin(r.input, [&] { result = validate_time_filter(&f); });
        EXPECT_EQ(result, r.expected) << "input " << r.input;
        EXPECT_EQ(out, question + r.after_question) << "input " << r.input;
    }
}

// One date field warns alone in the first two rows; the third shows that the warnings are joined
// in the order year, month, day.
TEST_F(ValidateTimeFilter, WarnsOnlyForWildcardStartDateFieldsWithSpecificEnds)
{
    struct Row {
        LogTime start;
        LogTime end;
        std::string warning;
    } rows[] = {
        {at(ANY, ANY, ANY, 8, 0, 0), at(ANY, ANY, 31, 18, 0, 0),
         "WARNING: Start day is wildcard but end day is specific. "},
        {at(2025, ANY, ANY, 8, 0, 0), at(2025, 9, ANY, 18, 0, 0),
         "WARNING: Start month is wildcard but end month is specific. "},
        {at(ANY, ANY, ANY, 8, 0, 0), at(2025, 9, 1, 18, 0, 0),
         "WARNING: Start year is wildcard but end year is specific. "
         "WARNING: Start month is wildcard but end month is specific. "
         "WARNING: Start day is wildcard but end day is specific. "},
    };
    for (const Row &r : rows) {
        TimeRangeFilter f{};
        f.start = r.start;
        f.end = r.end;
        std::string out = with_stdin("1\n", [&] { EXPECT_EQ(validate_time_filter(&f), 1); });
        EXPECT_EQ(out, r.warning + "\nContinue anyway? (1=Yes, 0=No): ");
    }

    // A specific start with a wildcard end, and wildcard times, ask nothing.
    TimeRangeFilter f{};
    // A warning needs a wildcard start and a specific end in a date field; end hour 18 against a
    // wildcard start hour does not count. The 0 on standard input would refuse if it were read.
    f.start = at(2025, 8, 31, ANY, ANY, ANY);
    f.end = at(ANY, ANY, ANY, 18, ANY, ANY);
    std::string out = with_stdin("0\n", [&] { EXPECT_EQ(validate_time_filter(&f), 1); });
    EXPECT_EQ(out, "");
}

TEST_F(ValidateTimeFilter, PrintsTheInfoLinesBeforeTheQuestion)
{
    TimeRangeFilter f{};
    f.start = at(ANY, ANY, ANY, 22, 0, 0);
    // A wildcard start day agrees with end day 1, so the range wraps and also earns a warning. The
    // info lines are printed at once, the warning just before the question.
    f.end = at(ANY, ANY, 1, 6, 0, 0);
    std::string out = with_stdin("1\n", [&] { EXPECT_EQ(validate_time_filter(&f), 1); });
    EXPECT_EQ(f.is_cross_midnight, 1);
    EXPECT_EQ(out, CROSS_MIDNIGHT_INFO + "WARNING: Start day is wildcard but end day is specific. \n" +
                       "Continue anyway? (1=Yes, 0=No): ");
}

TEST(FormatTimeComponent, WritesAStarOrTwoDigitsWithinTheBuffer)
{
    // Two digits and the terminator fill this buffer exactly.
    char buf[3];
    format_time_component(-1, buf, sizeof buf);
    EXPECT_STREQ(buf, "*");
    format_time_component(5, buf, sizeof buf);
    EXPECT_STREQ(buf, "05");
    format_time_component(59, buf, sizeof buf);
    EXPECT_STREQ(buf, "59");
    format_time_component(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "00");

    // A spare byte does not widen the output; the width of two comes from the format.
    char wide[4];
    format_time_component(7, wide, sizeof wide);
    EXPECT_STREQ(wide, "07");
    // Filled with 'x' so that the terminator must come from the call: size 2 leaves room for one
    // character, and "12" is cut to "1".
    char tiny[2] = {'x', 'x'};
    format_time_component(12, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "1");
}
