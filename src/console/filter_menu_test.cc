/*
 * Drives the delete and reset dialogs with scripted input, then checks the printed text and the
 * global filter set. The tests write the arrays and counts of that set directly, without the
 * argument parser, so each array write needs its matching count. Because the set is shared, the
 * fixture resets it around every test, and the tests that loop over answers refill it for each
 * one.
 */
#include "console/filter_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filter/filter_set.h"
#include "test_support.h"

namespace {

class FilterMenuTest : public testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }

    // One filter of every kind, so each running number falls into another kind.
    static void SetOneOfEachKind()
    {
        filters.status_filters[0] = {404, 1};
        filters.status_filter_count = 1;
        strcpy(filters.method_filters[0].method, "GET");
        filters.method_filter_count = 1;
        strcpy(filters.ip_filters[0].ip, "10.0.0.1");
        filters.ip_filter_count = 1;
        strcpy(filters.useragent_filters[0].text, "bot");
        filters.useragent_filter_count = 1;
        strcpy(filters.url_filters[0].text, ".git");
        filters.url_filter_count = 1;
        // -1 is the wildcard, so the range names only the hours 22 and 6.
        filters.timerange_filters[0].start = {-1, -1, -1, 22, -1, -1};
        filters.timerange_filters[0].end = {-1, -1, -1, 6, -1, -1};
        filters.timerange_filter_count = 1;
        // This kind has no array: the flag itself counts as one filter and takes one running
        // number.
        filters.annotated_filter_active = 1;
        strcpy(filters.annotation_filters[0].text, "SQL");
        filters.annotation_filter_count = 1;
    }
};

// The counts of the eight kinds in the delete dialog's order.
std::string
kind_counts()
{
    // One digit per kind, readable only while every count stays below 10. With one filter of each
    // kind, digit n belongs to running number n, so deleting number 3 gives "11011111".
    return std::to_string(filters.status_filter_count) + std::to_string(filters.method_filter_count) +
           std::to_string(filters.ip_filter_count) + std::to_string(filters.useragent_filter_count) +
           std::to_string(filters.url_filter_count) + std::to_string(filters.timerange_filter_count) +
           std::to_string(filters.annotated_filter_active) + std::to_string(filters.annotation_filter_count);
}

TEST_F(FilterMenuTest, DeleteTakesTheNumberedFilterFromItsKind)
{
    struct Case {
        const char *answer;
        const char *counts_after;
        const char *message;
    };
    // Answer 7, for example, starts at index 6; the six kinds before the flag each subtract their
    // count of 1, so the flag is reached at 0 and cleared.
    const Case cases[] = {
        {"1\n", "01111111", "Status-Code Filter gelöscht.\n"},
        {"2\n", "10111111", "Method-Filter gelöscht.\n"},
        {"3\n", "11011111", "IP-Filter gelöscht.\n"},
        {"4\n", "11101111", "User-Agent Filter gelöscht.\n"},
        {"5\n", "11110111", "URL-Filter gelöscht.\n"},
        {"6\n", "11111011", "Zeitraum-Filter gelöscht.\n"},
        {"7\n", "11111101", "Annotations-Flag-Filter gelöscht.\n"},
        {"8\n", "11111110", "Annotations-Filter gelöscht.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // SetOneOfEachKind restores the counts but not every field, so the previous case's
        // leftovers are wiped first.
        memset(&filters, 0, sizeof filters);
        SetOneOfEachKind();
        std::string out = with_stdin(c.answer, [] { menu_delete_filters(); });
        EXPECT_EQ(kind_counts(), c.counts_after);
        // The prompt has no line break, so the message must follow it directly; the 8 also checks
        // the total.
        std::string prompt = "Filter zum Löschen auswählen (1-8) oder 0 für Abbrechen: ";
        EXPECT_NE(out.find(prompt + c.message), std::string::npos) << out;
    }
}

TEST_F(FilterMenuTest, DeleteMovesTheLaterFiltersOfTheKindDownInOrder)
{
    for (int i = 0; i < 4; i++)
        filters.status_filters[i] = {200 + i, 0};
    filters.status_filter_count = 4;
    // Number 2 is index 1: the two later elements move down one place, turning 200, 201, 202, 203
    // into 200, 202, 203.
    with_stdin("2\n", [] { menu_delete_filters(); });
    ASSERT_EQ(filters.status_filter_count, 3);
    EXPECT_EQ(filters.status_filters[0].code, 200);
    EXPECT_EQ(filters.status_filters[1].code, 202);
    EXPECT_EQ(filters.status_filters[2].code, 203);
}

TEST_F(FilterMenuTest, DeleteNumbersFromOneHundredInThreeColumns)
{
    // Codes run from 100, so number n shows code 99 + n. The width of two pads 9 with a space and
    // lets 100 grow to three columns.
    for (int i = 0; i < MAX_FILTERS; i++)
        filters.status_filters[i] = {100 + i, 0};
    filters.status_filter_count = MAX_FILTERS;
    filters.annotated_filter_active = 1;
    std::string out = with_stdin("0\n", [] { menu_delete_filters(); });
    EXPECT_NE(out.find("\n 9. Status-Code: 108 (einschließen)\n"), std::string::npos);
    EXPECT_NE(out.find("\n100. Status-Code: 199 (einschließen)\n"), std::string::npos);
    EXPECT_NE(out.find("\n101. Annotierte Einträge (einschließen)\n"), std::string::npos);
    EXPECT_EQ(filter_total(), MAX_FILTERS + 1);
}

TEST_F(FilterMenuTest, DeleteLeavesTheSetAloneOnZeroOrALetter)
{
    // The dialog deletes only for a positive answer, so a letter must come back as zero or a
    // negative code.
    for (const char *answer : {"0\n", "b\n", "m\n", "q\n", ""}) {
        SCOPED_TRACE(answer);
        memset(&filters, 0, sizeof filters);
        SetOneOfEachKind();
        with_stdin(answer, [] { menu_delete_filters(); });
        EXPECT_EQ(kind_counts(), "11111111");
    }
}

TEST_F(FilterMenuTest, ResetClearsTheCountsAndKeepsTheStoredWords)
{
    SetOneOfEachKind();
    // Set to nonzero values so that the checks below can tell kept words from cleared ones.
    filters.annotated_filter_exclude = 1;
    filters.annotated_filter_value = 1;
    std::string out = with_stdin("1\n", [] { menu_reset_filters(); });
    EXPECT_NE(out.find("WARNING: Alle 8 Filter werden gelöscht!\n\n"), std::string::npos);
    EXPECT_NE(out.find("Auswahl: Alle Filter zurückgesetzt.\n"), std::string::npos);
    EXPECT_EQ(filter_total(), 0);
    EXPECT_EQ(filters.annotated_filter_exclude, 1);
    EXPECT_EQ(filters.annotated_filter_value, 1);
    EXPECT_EQ(filters.status_filters[0].code, 404);
}

}  // namespace
