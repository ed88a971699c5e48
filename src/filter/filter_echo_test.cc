/*
 * Checks that the filter set is written back in the command-line filter language, first against
 * literal lines and last by a round trip. Filters usually enter through parse_all, which drives
 * the real parser, and echo captures the line printed from the global set. The round trip copies
 * that set, prints it, clears it, parses the printed words and compares the two sets with
 * expect_same_filters. The fixture resets the shared state around each test.
 */
#include "filter/filter_echo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/filter_args.h"
#include "filter/filter_set.h"
#include "test_support.h"

namespace
{

class PrintFilterArgs : public testing::Test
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

std::string
echo()
{
    return capture_stdout([] { print_filter_args(); });
}

// Feeds arguments through the parser, answering any confirmation with 1.
void
parse_all(const std::vector<std::string> &args)
{
    // The parser reads an answer when a range needs confirming, so surplus answers do no harm; too
    // few would count as a refusal and the range would be missing.
    std::string answers;
    for (int i = 0; i < 10; i++)
        answers += "1\n";
    with_stdin(answers, [&] {
        for (const std::string &a : args)
            parse_filter_argument(a.c_str());
    });
}

// The echo cut into shell words at its blanks, as a shell would paste it.
std::vector<std::string>
words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    // Reading by words swallows the blank after the last group and the newline, so no empty word
    // is passed on.
    while (in >> w)
        words.push_back(w);
    return words;
}

// text_of bridges the different field names: method, ip and text. It must take the filter by
// reference, since it returns a pointer into that filter.
template <typename Filter, typename Text>
void
expect_same_texts(const Filter *a, const Filter *b, int n, Text text_of, const char *kind)
{
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(text_of(a[i]), text_of(b[i])) << kind << " " << i;
        EXPECT_EQ(a[i].is_exclude, b[i].is_exclude) << kind << " " << i;
    }
}

// Same kinds, values, order within a kind, exclusions and effect of the
// annotated slot.
void
expect_same_filters(const FilterSet &a, const FilterSet &b)
{
    // The counts come first because the loops below run to the counts of a and index both sets. A
    // failed ASSERT leaves this function only, and the calling test goes on.
    ASSERT_EQ(a.status_filter_count, b.status_filter_count);
    ASSERT_EQ(a.method_filter_count, b.method_filter_count);
    ASSERT_EQ(a.ip_filter_count, b.ip_filter_count);
    ASSERT_EQ(a.timerange_filter_count, b.timerange_filter_count);
    ASSERT_EQ(a.useragent_filter_count, b.useragent_filter_count);
    ASSERT_EQ(a.url_filter_count, b.url_filter_count);
    ASSERT_EQ(a.annotation_filter_count, b.annotation_filter_count);
    for (int i = 0; i < a.status_filter_count; i++) {
        EXPECT_EQ(a.status_filters[i].code, b.status_filters[i].code);
        EXPECT_EQ(a.status_filters[i].is_exclude, b.status_filters[i].is_exclude);
    }
    // Comparing whole structs also covers is_cross_midnight, which is not printed and has to come
    // out the same when the text is parsed again.
    for (int i = 0; i < a.timerange_filter_count; i++)
        EXPECT_EQ(memcmp(&a.timerange_filters[i], &b.timerange_filters[i], sizeof(TimeRangeFilter)), 0) << i;
    auto text = [](const auto &f) { return f.text; };
    expect_same_texts(
        a.method_filters, b.method_filters, a.method_filter_count,
        [](const MethodFilter &f) { return f.method; }, "method");
    expect_same_texts(
        a.ip_filters, b.ip_filters, a.ip_filter_count, [](const IpFilter &f) { return f.ip; }, "ip");
    expect_same_texts(a.useragent_filters, b.useragent_filters, a.useragent_filter_count, text, "useragent");
    expect_same_texts(a.url_filters, b.url_filters, a.url_filter_count, text, "url");
    expect_same_texts(a.annotation_filters, b.annotation_filters, a.annotation_filter_count, text,
                      "annotation");
    EXPECT_EQ(a.annotated_filter_active, b.annotated_filter_active);
    // annotated_filter_value is not compared: after "false" it is 0, but the echo says "!true",
    // which sets it to 1 with the same exclusion.
    if (a.annotated_filter_active) {
        EXPECT_EQ(a.annotated_filter_exclude, b.annotated_filter_exclude);
    }
}

} // namespace

TEST_F(PrintFilterArgs, PrintsNothingForAnEmptySet)
{
    EXPECT_EQ(echo(), "");
    // Old texts beyond the counts are not filters.
    strcpy(filters.url_filters[0].text, "/old");
    EXPECT_EQ(echo(), "");
}

TEST_F(PrintFilterArgs, PrintsTheGroupsInTheirFixedOrderEachEndingInABlank)
{
    parse_all({"--annotation=SQL,!Long", "--url=/admin", "--annotated=!true", "--method=!PROPFIND",
               "--status=200,304", "--useragent=curl", "--ip=10.0.0.1,!10.0.0.2"});
    EXPECT_EQ(echo(),
              "-f --status=200,304 --method=!PROPFIND --ip=10.0.0.1,!10.0.0.2 --useragent=curl --url=/admin "
              "--annotated=!true --annotation=SQL,!Long \n");

    memset(&filters, 0, sizeof filters);
    parse_all({"--status=200,304", "--method=!PROPFIND", "--annotated=true"});
    filters.annotated_filter_exclude = 1;
    EXPECT_EQ(echo(), "-f --status=200,304 --method=!PROPFIND --annotated=!true \n");
}

TEST_F(PrintFilterArgs, WritesTheAnnotatedSlotAlwaysAsTrue)
{
    // Nothing is cleared between the steps, because each argument overwrites the single slot.
    parse_all({"--annotated=true"});
    EXPECT_EQ(echo(), "-f --annotated=true \n");
    parse_all({"--annotated=!true"});
    EXPECT_EQ(echo(), "-f --annotated=!true \n");
    // false selects the entries without a label, which !true says.
    parse_all({"--annotated=false"});
    EXPECT_EQ(echo(), "-f --annotated=!true \n");
    parse_all({"--annotated=!false"});
    EXPECT_EQ(echo(), "-f --annotated=true \n");
}

TEST_F(PrintFilterArgs, WritesTimeRangesYearFirstWithTwoDigitFields)
{
    parse_all({"--timerange=*-*-*-22-00-00:*-*-*-06-00-00"});
    EXPECT_EQ(echo(), "-f --timerange=*-*-*-22-00-00:*-*-*-06-00-00 \n");

    memset(&filters, 0, sizeof filters);
    parse_all({"--timerange=2025-8-31-8-0-0:2025-08-31-18-0-0,!2025-1-2-3-4-5:2025-1-2-3-4-6"});
    EXPECT_EQ(
        echo(),
        "-f --timerange=2025-08-31-08-00-00:2025-08-31-18-00-00,!2025-01-02-03-04-05:2025-01-02-03-04-06 \n");
}

TEST_F(PrintFilterArgs, PrintsStatusBeforeAUrlAddedEarlier)
{
    parse_all({"--url=/login", "--status=401"});
    EXPECT_EQ(echo(), "-f --status=401 --url=/login \n");
}

TEST_F(PrintFilterArgs, PrintsValuesUnchangedEvenWhenTheyCannotComeBack)
{
    // The adders are called directly because the parser would split "a,b" at the comma; read back,
    // "!a,b" gives an excluded a and a plain b. "%s*" has to come out literally, which needs
    // values printed as data and not as the format.
    capture_stdout([] {
        add_parsed_useragent_filter("Mozilla/5.0 (X11)", 0);
        add_parsed_url_filter("a,b", 1);
        add_parsed_url_filter("%s*", 0);
    });
    EXPECT_EQ(echo(), "-f --useragent=Mozilla/5.0 (X11) --url=!a,b,%s* \n");
}

TEST_F(PrintFilterArgs, FedBackAsArgumentsGivesTheSameFilters)
{
    parse_all({"--status=200,!404,304", "--method=GET,!PROPFIND", "--ip=10.0.0.1,!192.168.",
               "--useragent=!bot,Mozilla/5.0", "--url=/wp-login.php?a=b,!/static/*", "--annotation=SQL,!Long",
               "--timerange=*-*-*-22-00-00:*-*-*-06-00-00,!2025-08-31-08-00-00:2025-08-31-18-00-00",
               // Needs a confirmation, here and again when fed back.
               "--timerange=*-*-*-08-00-00:2025-08-31-18-00-00", "--annotated=false"});
    // Three ranges mean that the one needing confirmation was accepted. The total is 3 + 2 + 2 + 2
    // + 2 + 2 + 3, plus 1 for the annotated slot.
    ASSERT_EQ(filters.timerange_filter_count, 3);
    ASSERT_EQ(filter_total(), 17);
    auto original = std::make_unique<FilterSet>(filters);
    std::string line = echo();

    std::vector<std::string> words = words_of(line);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], "-f");
    words.erase(words.begin());
    // The parser appends to the lists it finds, so without this the second pass would double them.
    // The copy has to be taken before this point.
    memset(&filters, 0, sizeof filters);
    parse_all(words);
    expect_same_filters(*original, filters);
    // The echo of the copy is the echo of the original.
    EXPECT_EQ(echo(), line);
}
