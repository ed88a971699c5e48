/*
 * Checks how command-line filter words become entries of the global filter set, and which messages
 * are printed on the way. Most tests hand a whole word to parse, compare the captured output
 * literally and then read the counters and slots of filters; a few call an adder or
 * parse_time_component directly. The set and flag_verbose are shared state, so the fixture resets
 * around each test. Slot numbers are absolute, so the order of the calls inside a test matters.
 */
#include "filter/filter_args.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "filter/filter_set.h"
#include "test_support.h"
#include "verbose.h"

namespace
{

class FilterArgs : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The tests compare absolute counts and slot numbers, so filters left over from an earlier
        // test would shift them.
        reset_run_state();
    }
    void TearDown() override
    {
        reset_run_state();
    }
};

using ParseFilterArgument = FilterArgs;
using ParseFilterValues = FilterArgs;
using AddParsedStatusFilter = FilterArgs;
using AddParsedTextFilters = FilterArgs;
using AddParsedAnnotatedFilter = FilterArgs;
using AddParsedTimerangeFilter = FilterArgs;
using ParseTimeComponent = FilterArgs;

// Parses the argument and returns what it printed.
std::string
parse(const std::string &arg, int *result = nullptr)
{
    return capture_stdout([&] {
        int r = parse_filter_argument(arg.c_str());
        if (result)
            *result = r;
    });
}

// Like parse, with the console answers fed on standard input.
std::string
parse_answering(const std::string &arg, const std::string &answers)
{
    return with_stdin(answers, [&] { parse_filter_argument(arg.c_str()); });
}

// Takes the year first, as the filter language writes it, and reorders for LogTime, whose
// initialiser begins with day, month, year: at(2025, 8, 31, 8, 0, 0) becomes {31, 8, 2025, 8, 0,
// 0}.
LogTime
at(int year, int month, int day, int hour, int minute, int second)
{
    return LogTime{day, month, year, hour, minute, second};
}

// Goes on after a mismatch, so one run shows all the fields that differ.
void
expect_time(const LogTime &t, const LogTime &expected, const char *side)
{
    EXPECT_EQ(t.year, expected.year) << side;
    EXPECT_EQ(t.month, expected.month) << side;
    EXPECT_EQ(t.day, expected.day) << side;
    EXPECT_EQ(t.hour, expected.hour) << side;
    EXPECT_EQ(t.minute, expected.minute) << side;
    EXPECT_EQ(t.second, expected.second) << side;
}

const std::string CROSS_MIDNIGHT_INFO = "INFO: Cross-midnight pattern detected. Filter will match entries "
                                        "from start time until midnight AND from "
                                        "midnight until end time.\n"
                                        "      Example: 22:00-06:00 matches 22:00-23:59 AND 00:00-06:00\n";

} // namespace

TEST_F(ParseFilterArgument, RefusesWordsThatAreNoFilterArgument)
{
    // The return code says that the kind was recognised, not that a filter was added:
    // "--status=,,," gives 1 with nothing stored. A missing "--" is refused silently, a missing
    // "=" or an unknown kind with a warning. Matching is case-sensitive.
    struct Row {
        const char *arg;
        int result;
        const char *output;
    } rows[] = {
        {"-status=200", 0, ""},
        {"status=200", 0, ""},
        {"--status", 0, "WARNING: Ungültiges Filter-Format, kein '=' gefunden: --status\n"},
        {"--Status=200", 0, "WARNING: Unbekannter Filtertyp: Status\n"},
        {"--=200", 0, "WARNING: Unbekannter Filtertyp: \n"},
        {"--status=", 1, ""},
        {"--status=,,,", 1, ""},
    };
    for (const Row &r : rows) {
        int result = -1;
        EXPECT_EQ(parse(r.arg, &result), r.output) << r.arg;
        EXPECT_EQ(result, r.result) << r.arg;
    }
    EXPECT_EQ(filter_total(), 0);
}

TEST_F(ParseFilterArgument, SelectsTheFirstKeywordContainedInTheKindName)
{
    EXPECT_EQ(parse("--ipaddress=10.0.0.1"), "");
    EXPECT_EQ(filters.ip_filter_count, 1);
    // "ip" and "status" both occur; status is tested first.
    EXPECT_EQ(parse("--zipstatus=200"), "");
    EXPECT_EQ(filters.status_filter_count, 1);
    // The count staying at 1 shows that the word went to a single adder, although both keywords
    // occur.
    EXPECT_EQ(filters.ip_filter_count, 1);
    EXPECT_EQ(parse("--annotation=sql"), "");
    EXPECT_EQ(filters.annotation_filter_count, 1);
    EXPECT_EQ(filters.annotated_filter_active, 0);
}

TEST_F(ParseFilterArgument, CutsALongKindNameToItsFirst55Characters)
{
    std::string padding(50, 'x');
    EXPECT_EQ(parse("--" + padding + "url" + "=a"), "");
    EXPECT_EQ(filters.url_filter_count, 1);

    // "status" begins at the 54th character and is cut to "st".
    std::string name = std::string(53, 'y') + "status";
    int result = -1;
    // 53 + 6 = 59 characters are cut to 55, which leaves no keyword to find; the warning shows the
    // shortened name, not the typed one.
    EXPECT_EQ(parse("--" + name + "=200", &result),
              "WARNING: Unbekannter Filtertyp: " + std::string(53, 'y') + "st\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(filters.status_filter_count, 0);
}

TEST_F(ParseFilterArgument, KeepsFurtherEqualsSignsInTheValue)
{
    // The kind ends at the first "=", so the rest, "a=b", is the value. A split at the last one
    // would give the kind "url=a".
    parse("--url=a=b");
    ASSERT_EQ(filters.url_filter_count, 1);
    EXPECT_STREQ(filters.url_filters[0].text, "a=b");
}

TEST_F(ParseFilterValues, SplitsAtCommasAndTakesOneExclusionMark)
{
    // Blanks before the mark are dropped and one "!" is taken; what follows stays as it is. "
    // !spider" gives spider, "!!x" an excluded "!x", and "!  y" keeps its two blanks. Empty items,
    // "   " and a lone "!" add nothing, which leaves six entries out of ten items.
    EXPECT_EQ(parse("--useragent=!bot,!crawler,,  !spider,,!!x, !,   ,!  y,tab\t"), "");
    ASSERT_EQ(filters.useragent_filter_count, 6);
    const char *texts[] = {"bot", "crawler", "spider", "!x", "  y"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(filters.useragent_filters[i].text, texts[i]);
        EXPECT_EQ(filters.useragent_filters[i].is_exclude, 1);
    }
    EXPECT_STREQ(filters.useragent_filters[5].text, "tab\t");
    EXPECT_EQ(filters.useragent_filters[5].is_exclude, 0);

    memset(&filters, 0, sizeof filters);
    // Trimming touches blanks in front and nothing else: "/a " keeps its trailing blank and "\t/b"
    // its leading tab. The empty items at both ends of the list are skipped.
    parse("--url=,/a ,\t/b,");
    ASSERT_EQ(filters.url_filter_count, 2);
    EXPECT_STREQ(filters.url_filters[0].text, "/a ");
    EXPECT_STREQ(filters.url_filters[1].text, "\t/b");
}

TEST_F(ParseFilterValues, CutsTheValueListAfter1023Characters)
{
    // The 1023rd character is the last one kept.
    std::string list = std::string(1020, 'a') + ",bcd";
    // 1020 letters, the comma and "bc" make 1023, so the last item loses its "d". The limit
    // applies to the list as a whole, not to one item.
    parse("--url=" + list);
    ASSERT_EQ(filters.url_filter_count, 2);
    EXPECT_STREQ(filters.url_filters[1].text, "bc");
}

TEST_F(AddParsedStatusFilter, AcceptsWholeNumbersFrom100To599)
{
    // Text that is not a whole number gets the ERROR, a number outside 100 to 599 the WARNING.
    // "+404" is read as 404, but "404 " fails on its trailing blank. 4294967496 is 2^32 + 200 and
    // would pass as 200 if it were narrowed to 32 bits before the range check.
    std::string out = parse("--status=200,abc,+404,404 ,99,600,100,599,4294967496,-200,,500x");
    EXPECT_EQ(out, "ERROR: Ungültiger Wert im Statuscode-Filter: abc\n"
                   "ERROR: Ungültiger Wert im Statuscode-Filter: 404 \n"
                   "WARNING: Invalid status code: 99 (must be 100-599)\n"
                   "WARNING: Invalid status code: 600 (must be 100-599)\n"
                   "WARNING: Invalid status code: 4294967496 (must be 100-599)\n"
                   "WARNING: Invalid status code: -200 (must be 100-599)\n"
                   "ERROR: Ungültiger Wert im Statuscode-Filter: 500x\n");
    ASSERT_EQ(filters.status_filter_count, 4);
    const int codes[] = {200, 404, 100, 599};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(filters.status_filters[i].code, codes[i]);
        EXPECT_EQ(filters.status_filters[i].is_exclude, 0);
    }
    parse("--status=!404");
    EXPECT_EQ(filters.status_filters[4].is_exclude, 1);
}

TEST_F(AddParsedStatusFilter, RefusesTheHundredAndFirstAcrossArguments)
{
    std::string list;
    for (int i = 0; i < 60; i++)
        list += "200,";
    // 60 codes here and 39 + 1 in the next argument make exactly 100; each "200," is four
    // characters long, hence the 39 * 4. The 301 marks the last slot.
    parse("--status=" + list);
    parse("--status=" + list.substr(0, 39 * 4) + "301");
    EXPECT_EQ(filters.status_filter_count, 100);
    EXPECT_EQ(filters.status_filters[99].code, 301);
    // "abc" is no number, yet the limit is what gets reported: the room in the table is checked
    // before the value.
    EXPECT_EQ(parse("--status=abc"), "WARNING: MAX_FILTERS überschritten, ignoriere: abc\n");
    EXPECT_EQ(filters.status_filter_count, 100);
}

TEST_F(AddParsedTextFilters, KeepAValueOfWidthMinusOneAndRefuseOneMore)
{
    // longest is the greatest length kept, one less than the field width, as the terminating zero
    // needs the last place. count points into the global set, so it shows the state after each
    // parse.
    struct Row {
        const char *keyword;
        size_t longest;
        const char *warning;
        const int32_t *count;
    } rows[] = {
        {"method", 9, "WARNING: Methoden-Filterwert zu lang: ", &filters.method_filter_count},
        {"ip", 49, "WARNING: IP-Adresse zu lang: ", &filters.ip_filter_count},
        {"useragent", 255, "WARNING: User agent Filterwert zu lang: ", &filters.useragent_filter_count},
        {"annotation", 63, "WARNING: Annotations-Filterwert zu lang: ", &filters.annotation_filter_count},
    };
    for (const Row &r : rows) {
        std::string fits(r.longest, 'A');
        std::string too_long(r.longest + 1, 'B');
        // An overlong value is refused whole, not shortened, and the warning repeats it in full.
        EXPECT_EQ(parse(std::string("--") + r.keyword + "=" + fits + "," + too_long),
                  std::string(r.warning) + too_long + "\n");
        EXPECT_EQ(*r.count, 1) << r.keyword;
    }
    EXPECT_STREQ(filters.method_filters[0].method, "AAAAAAAAA");
    EXPECT_EQ(std::string(filters.annotation_filters[0].text), std::string(63, 'A'));

    // A URL value list is cut at 1023 characters, so the URL limit is
    // reached only through the adder itself.
    std::string url(8191, 'u');
    capture_stdout([&] { add_parsed_url_filter(url.c_str(), 0); });
    EXPECT_EQ(filters.url_filter_count, 1);
    EXPECT_EQ(std::string(filters.url_filters[0].text), url);
    std::string longer = url + "v";
    EXPECT_EQ(capture_stdout([&] { add_parsed_url_filter(longer.c_str(), 1); }),
              "WARNING: URL/Payload Filterwert zu lang: " + longer + "\n");
    EXPECT_EQ(filters.url_filter_count, 1);
}

TEST_F(AddParsedTextFilters, StoreValuesAsTypedAndRefuseBeyondMaxFilters)
{
    parse("--method=get,!PROPFIND");
    EXPECT_STREQ(filters.method_filters[0].method, "get");
    EXPECT_EQ(filters.method_filters[1].is_exclude, 1);
    for (int i = 0; i < 100; i++)
        capture_stdout([] { add_parsed_ip_filter("10.0.0.1", 0); });
    // The same address takes a new slot each time, so 100 calls fill the table. The next one is
    // refused and slot 99 keeps its text.
    EXPECT_EQ(capture_stdout([] { add_parsed_ip_filter("1.2.3.4", 0); }),
              "WARNING: MAX_FILTERS überschritten, ignoriere: 1.2.3.4\n");
    EXPECT_EQ(filters.ip_filter_count, 100);
    EXPECT_STREQ(filters.ip_filters[99].ip, "10.0.0.1");
}

TEST_F(AddParsedTextFilters, PrintDebugLinesOnlyWhenVerbose)
{
    EXPECT_EQ(parse("--ip=10.0.0.1"), "");
    flag_verbose = 1;
    EXPECT_EQ(parse("--ip=!10.0.0.2"), "DEBUG: IP-Adressfilter hinzugefügt: !10.0.0.2\n");
    EXPECT_EQ(parse("--method=GET"), "DEBUG: Methoden-Filter hinzugefügt: GET\n");
    EXPECT_EQ(parse("--useragent=!bot"), "DEBUG: User Agent Filter hinzugefügt: !bot\n");
    EXPECT_EQ(parse("--url=/admin"), "DEBUG: URL/Payload-Filter hinzugefügt: /admin\n");
    EXPECT_EQ(parse("--annotation=SQL"), "DEBUG: Annotations-Filter hinzugefügt: SQL\n");
    EXPECT_EQ(parse("--status=!404"), "DEBUG: Filter hinzugefügt: !404\n");
    EXPECT_EQ(parse("--annotated=true"), "DEBUG: Annotations-Flag-Filter hinzugefügt: true\n");
    EXPECT_EQ(parse("--timerange=2025-08-31-08-00-00:2025-08-31-18-00-00"),
              "DEBUG: Zeitraum-Filter hinzugefügt (einschließen)\n");
    EXPECT_EQ(parse("--timerange=!*-*-*-22-00-00:*-*-*-06-00-00"),
              CROSS_MIDNIGHT_INFO + "DEBUG: Zeitraum-Filter hinzugefügt (ausschließen) [Cross-Midnight]\n");
    // A refused value prints no DEBUG line.
    EXPECT_EQ(parse("--status=99"), "WARNING: Invalid status code: 99 (must be 100-599)\n");
}

TEST_F(AddParsedAnnotatedFilter, SetsTheSingleSlot)
{
    // exclude is the state after the whole list, so "true,!true" ends as excluded: the last value
    // wins. For false the mark is turned round: "false" sets exclude to 1 and "!false" sets it to
    // 0, while value still tells which word was typed.
    struct Row {
        const char *list;
        int value, exclude, active;
        const char *output;
    } rows[] = {
        {"true", 1, 0, 1, ""},
        {"!true", 1, 1, 1, ""},
        {"true,!true", 1, 1, 1, ""},
        // false asks for the entries without a label, like !true.
        {"false", 0, 1, 1, ""},
        {"!false", 0, 0, 1, ""},
        {"yes", 0, 0, 0, "WARNING: Ungültiger Wert für --annotated Filter: yes (nur 'true' unterstützt)\n"},
        {"TRUE", 0, 0, 0, "WARNING: Ungültiger Wert für --annotated Filter: TRUE (nur 'true' unterstützt)\n"},
    };
    for (const Row &r : rows) {
        memset(&filters, 0, sizeof filters);
        EXPECT_EQ(parse(std::string("--annotated=") + r.list), r.output) << r.list;
        EXPECT_EQ(filters.annotated_filter_value, r.value) << r.list;
        EXPECT_EQ(filters.annotated_filter_exclude, r.exclude) << r.list;
        EXPECT_EQ(filters.annotated_filter_active, r.active) << r.list;
    }

    // An invalid value leaves an earlier setting alone; the slot counts once.
    memset(&filters, 0, sizeof filters);
    parse("--annotated=!true,true,true");
    parse("--annotated=maybe");
    // The last valid value, a plain true, still holds after "maybe" was refused, and the total
    // counts the active slot as one filter however often it was set.
    EXPECT_EQ(filters.annotated_filter_exclude, 0);
    EXPECT_EQ(filter_total(), 1);

    flag_verbose = 1;
    EXPECT_EQ(parse("--annotated=!false"), "DEBUG: Annotations-Flag-Filter hinzugefügt: !false\n");
}

TEST_F(AddParsedTimerangeFilter, StoresANightRangeWithWildcardDates)
{
    // With wildcard dates a start hour after the end hour, 22 against 6, is taken as a night range
    // and not as a reversed one.
    EXPECT_EQ(parse("--timerange=*-*-*-22-00-00:*-*-*-06-00-00"), CROSS_MIDNIGHT_INFO);
    ASSERT_EQ(filters.timerange_filter_count, 1);
    const TimeRangeFilter &f = filters.timerange_filters[0];
    expect_time(f.start, at(-1, -1, -1, 22, 0, 0), "start");
    expect_time(f.end, at(-1, -1, -1, 6, 0, 0), "end");
    EXPECT_EQ(f.is_cross_midnight, 1);
    EXPECT_EQ(f.is_exclude, 0);
}

TEST_F(AddParsedTimerangeFilter, ReportsBadRangesAndAddsNothing)
{
    // The first bad component ends the item: "24-99-99" reports the hour and says nothing of
    // minute and second. Fewer than six components add nothing and print nothing. In the final row
    // all components are in range, and the comparison of start and end refuses it.
    struct Row {
        const char *item;
        std::string output;
    } rows[] = {
        {"2025-13-01-00-00-00:2025-12-31-00-00-00",
         "ERROR: Startmonat außerhalb des möglichen Bereichs: 13 (sollte 1-12 sein)\n"},
        {"1969-01-01-00-00-00:2025-12-31-00-00-00",
         "ERROR: Startjahr außerhalb des möglichen Bereichs: 1969 (sollte 1970-2100 sein)\n"},
        {"2025-01-01-00-00-00:2025-12-32-00-00-00",
         "ERROR: Endtag außerhalb des möglichen Bereichs: 32 (sollte 1-31 sein)\n"},
        {"2025-01-01-24-99-99:2025-12-31-00-00-00",
         "ERROR: Startstunde außerhalb des möglichen Bereichs: 24 (sollte 0-23 sein)\n"},
        {"*-*-*-*-*-60:*-*-*-*-*-*",
         "ERROR: Startsekunde außerhalb des möglichen Bereichs: 60 (sollte 0-59 sein)\n"},
        {"*-*-*-*-*-*:*-*-*-*-60-*",
         "ERROR: Endminute außerhalb des möglichen Bereichs: 60 (sollte 0-59 sein)\n"},
        {"*-*-*-*-*-*:*-*-*-24-*-*",
         "ERROR: Endstunde außerhalb des möglichen Bereichs: 24 (sollte 0-23 sein)\n"},
        {"*-*-*-*-*-*:*-*-*-*-*-61",
         "ERROR: Endsekunde außerhalb des möglichen Bereichs: 61 (sollte 0-59 sein)\n"},
        {"*-13-*-*-*-*:*-*-*-*-*-*",
         "ERROR: Startmonat außerhalb des möglichen Bereichs: 13 (sollte 1-12 sein)\n"},
        {"*-*-0-*-*-*:*-*-*-*-*-*",
         "ERROR: Starttag außerhalb des möglichen Bereichs: 0 (sollte 1-31 sein)\n"},
        {"*-*-*-*-*-*:1969-*-*-*-*-*",
         "ERROR: Endjahr außerhalb des möglichen Bereichs: 1969 (sollte 1970-2100 sein)\n"},
        {"*-*-*-*-*-*:*-0-*-*-*-*",
         "ERROR: Endmonat außerhalb des möglichen Bereichs: 0 (sollte 1-12 sein)\n"},
        {"*-*-*-*-*-*:*-*-*-*-*-*-*", ""},
        {"2025-08-31:2025-08-31", ""},
        {"2025-08-31-08-00-00:2025-08-31", ""},
        {"2025-08-31-08-00-00", "ERROR: Missing ':' separator in timerange filter\n"},
        {"abc-*-*-*-*-*:*-*-*-*-*-*",
         "ERROR: Startjahr außerhalb des möglichen Bereichs: 0 (sollte 1970-2100 sein)\n"},
        {"2025-08-31-08-00-00:2024-08-31-18-00-00",
         "ERROR: Start year (2025) is after end year (2024)\nFilter validation failed. Not adding filter.\n"},
    };
    for (const Row &r : rows) {
        std::string out = parse(std::string("--timerange=") + r.item);
        if (std::string(r.item) == "*-*-*-*-*-*:*-*-*-*-*-*-*") {
            // A seventh component is ignored: this one is added.
            EXPECT_EQ(out, "");
            EXPECT_EQ(filters.timerange_filter_count, 1);
            // Taken back by hand, since the rows after this one expect a count of 0.
            filters.timerange_filter_count = 0;
            continue;
        }
        EXPECT_EQ(out, r.output) << r.item;
        EXPECT_EQ(filters.timerange_filter_count, 0) << r.item;
    }
}

TEST_F(AddParsedTimerangeFilter, ReadsLettersAsZeroAndStopsAtTheFirstNonDigit)
{
    // "2025x" is read up to the x, while "ab", "cd" and "ef" have no digits and give 0, a valid
    // hour, minute and second. The same reading makes "abc" fail as a year, because 0 is below
    // 1970.
    EXPECT_EQ(parse("--timerange=2025x-08-31-ab-cd-ef:2025-8-31-6-5-4"), "");
    ASSERT_EQ(filters.timerange_filter_count, 1);
    expect_time(filters.timerange_filters[0].start, at(2025, 8, 31, 0, 0, 0), "start");
    expect_time(filters.timerange_filters[0].end, at(2025, 8, 31, 6, 5, 4), "end");
}

TEST_F(AddParsedTimerangeFilter, AddsEveryRangeOfAListInOrder)
{
    // The "!" belongs to one range, not to the list. Extra dashes around the second range add no
    // empty components. Getting two entries also shows that splitting a range into its parts does
    // not upset the split of the list at commas.
    parse("--timerange=2025-08-31-08-00-00:2025-08-31-18-00-00,!--2024-01-01-00-00-00:2024-12-31-23-59-59--");
    parse("--status=200,404");
    ASSERT_EQ(filters.timerange_filter_count, 2);
    expect_time(filters.timerange_filters[0].start, at(2025, 8, 31, 8, 0, 0), "first start");
    EXPECT_EQ(filters.timerange_filters[0].is_exclude, 0);
    expect_time(filters.timerange_filters[1].start, at(2024, 1, 1, 0, 0, 0), "second start");
    expect_time(filters.timerange_filters[1].end, at(2024, 12, 31, 23, 59, 59), "second end");
    EXPECT_EQ(filters.timerange_filters[1].is_exclude, 1);
    EXPECT_EQ(filters.status_filter_count, 2);
}

TEST_F(AddParsedTimerangeFilter, AsksForConfirmationOfAWildcardStart)
{
    // One question covers all three warnings; the hours are given on both sides and raise none. It
    // ends without a newline, so the refusal text follows on the same line.
    const std::string question = "WARNING: Start year is wildcard but end year is specific. "
                                 "WARNING: Start month is wildcard but end month is specific. "
                                 "WARNING: Start day is wildcard but end day is specific. \n"
                                 "Continue anyway? (1=Yes, 0=No): ";
    const std::string arg = "--timerange=*-*-*-08-00-00:2025-08-31-18-00-00";
    EXPECT_EQ(parse_answering(arg, "0\n"), question + "Filter validation failed. Not adding filter.\n");
    EXPECT_EQ(filters.timerange_filter_count, 0);
    // The end of standard input refuses as well, without asking again.
    EXPECT_EQ(parse_answering(arg, ""), question + "Filter validation failed. Not adding filter.\n");
    EXPECT_EQ(filters.timerange_filter_count, 0);
    EXPECT_EQ(parse_answering(arg, "1\n"), question);
    EXPECT_EQ(filters.timerange_filter_count, 1);
}

TEST_F(AddParsedTimerangeFilter, RefusesTheHundredAndFirstRange)
{
    // Setting the counter is enough to make the table look full. "bad" lacks its ":" as well, but
    // the limit is reported, so that check comes first.
    filters.timerange_filter_count = 100;
    EXPECT_EQ(parse("--timerange=bad"), "WARNING: MAX_FILTERS überschritten, ignoriere: bad\n");
    EXPECT_EQ(filters.timerange_filter_count, 100);
}

TEST_F(ParseTimeComponent, ReturnsTheWildcardTheNumberOrMinusTwo)
{
    // A single "*" is the wildcard; "**" has no digits and reads as 0. The text "-1" gives -2, so
    // it cannot be mistaken for the wildcard's -1. 4294967296 is 2^32 and would pass as 0 if
    // narrowed to 32 bits before the range check. Numbers beyond 64 bits are clamped to the ends
    // of that range, and the message shows the clamped value.
    struct Row {
        const char *text;
        int expected;
        std::string output;
    } rows[] = {
        {"*", -1, ""},
        {"0", 0, ""},
        {"23", 23, ""},
        {" 7", 7, ""},
        {"+5", 5, ""},
        {"12ab", 12, ""},
        {"xyz", 0, ""},
        {"**", 0, ""},
        {"24", -2, "ERROR: Stunde außerhalb des möglichen Bereichs: 24 (sollte 0-23 sein)\n"},
        {"-1", -2, "ERROR: Stunde außerhalb des möglichen Bereichs: -1 (sollte 0-23 sein)\n"},
        {"4294967296", -2, "ERROR: Stunde außerhalb des möglichen Bereichs: 4294967296 (sollte 0-23 sein)\n"},
        {"99999999999999999999", -2,
         "ERROR: Stunde außerhalb des möglichen Bereichs: 9223372036854775807 (sollte 0-23 sein)\n"},
        {"-99999999999999999999", -2,
         "ERROR: Stunde außerhalb des möglichen Bereichs: -9223372036854775808 (sollte 0-23 sein)\n"},
    };
    for (const Row &r : rows) {
        int result = 99;
        std::string out = capture_stdout([&] { result = parse_time_component(r.text, "Stunde", 0, 23); });
        EXPECT_EQ(result, r.expected) << r.text;
        EXPECT_EQ(out, r.output) << r.text;
    }
}
