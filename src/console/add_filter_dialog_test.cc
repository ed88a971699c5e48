/*
 * Runs the add-filter dialog on scripted standard input and compares its printed text and the
 * global filters with what each answer should leave behind. The case tables hold pointers and
 * lambdas that reach into those globals, so one loop can prepare, drive and check several filter
 * kinds. The globals outlive a dialog run, so each case clears them first and fills only the list
 * it needs.
 */
#include "console/add_filter_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "test_support.h"

namespace {

// Resets on both sides of a test, since the filters written here are global and would otherwise
// reach whichever test runs next.
class MenuSetFilters : public testing::Test {
  protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

const std::string TOO_LONG = "ERROR: Eingabe zu lang. Bitte erneut versuchen.\n";

// The count points into the global filters: the loop writes the limit through it and later reads
// the same field to see that nothing was added.
struct LimitCase {
    const char *choice;
    int32_t *count;
    const char *message;
};

TEST_F(MenuSetFilters, RefusesAKindAtItsLimitWithoutAQuestion)
{
    const std::vector<LimitCase> cases = {
        {"1", &filters.status_filter_count, "ERROR: Maximale Anzahl Status-Code Filter erreicht (100)!\n"},
        {"2", &filters.ip_filter_count, "ERROR: Maximale Anzahl IP-Filter erreicht (100)!\n"},
        {"3", &filters.timerange_filter_count, "ERROR: Maximale Anzahl Zeitraum-Filter erreicht (100)!\n"},
        {"4", &filters.useragent_filter_count, "ERROR: Maximale Anzahl User-Agent Filter erreicht (100)!\n"},
        {"5", &filters.method_filter_count, "ERROR: Maximale Anzahl Method-Filter erreicht (100)!\n"},
        {"6", &filters.url_filter_count, "ERROR: Maximale Anzahl URL-Filter erreicht (100)!\n"},
        {"8", &filters.annotation_filter_count,
         "ERROR: Maximale Anzahl Annotations-Filter erreicht (100)!\n"},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.choice);
        // Without this the previous kind would stay full and filter_total would give 200 instead
        // of 100 in the second case.
        memset(&filters, 0, sizeof filters);
        *c.count = MAX_FILTERS;
        int result = 0;
        // The b answers the menu that returns after the refusal. Without it the next read would
        // meet the end of input and give NAV_QUIT instead of NAV_BACK.
        std::string out = with_stdin(std::string(c.choice) + "\nb\n", [&] { result = menu_set_filters(); });
        EXPECT_EQ(result, NAV_BACK);
        // The panel follows the message at once: nothing was asked.
        EXPECT_NE(out.find(std::string("Auswahl: ") + c.message + "\nPREVIEW:\n"), std::string::npos) << out;
        EXPECT_EQ(*c.count, MAX_FILTERS);
        // Only one list was filled, so a larger total would mean the refused filter had landed
        // under another kind.
        EXPECT_EQ(filter_total(), MAX_FILTERS);
    }
}

// Where one text kind keeps its filters.
struct TextKindCase {
    const char *choice;
    // Size of the kind's text field in bytes, terminator included; the word lengths below derive
    // from it.
    size_t size;
    int32_t *count;
    // A lambda because each kind has its own array and field name; it must return the live field,
    // as the test also writes through it.
    std::function<char *(int)> text;
    std::function<int32_t(int)> is_exclude;
    std::string prompt;
    // The capital W stands for the word typed and is replaced before the comparison.
    std::string include_line;
    std::string exclude_line;
    std::string added;
};

// The longest word the console takes for a kind is its field width less
// two; it lands whole behind the filter already in that kind's list.
TEST_F(MenuSetFilters, StoresTheLongestWordOfEachTextKindInItsOwnList)
{
    const std::vector<TextKindCase> cases = {
        {"2", sizeof filters.ip_filters[0].ip, &filters.ip_filter_count,
         [](int i) { return filters.ip_filters[i].ip; },
         [](int i) { return filters.ip_filters[i].is_exclude; },
         "IP-Adresse eingeben: ", "1. Einschließen (nur IP W anzeigen)\n",
         "2. Ausschließen (IP W NICHT anzeigen)\n", "IP-Filter hinzugefügt. Gesamt: 2\n"},
        {"4", sizeof filters.useragent_filters[0].text, &filters.useragent_filter_count,
         [](int i) { return filters.useragent_filters[i].text; },
         [](int i) { return filters.useragent_filters[i].is_exclude; },
         "User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'scanner'): ",
         "1. Einschließen (nur User-Agents mit 'W')\n",
         "2. Ausschließen (User-Agents mit 'W' NICHT anzeigen)\n",
         "User-Agent Filter hinzugefügt. Gesamt: 2\n"},
        {"5", sizeof filters.method_filters[0].method, &filters.method_filter_count,
         [](int i) { return filters.method_filters[i].method; },
         [](int i) { return filters.method_filters[i].is_exclude; },
         "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): ",
         "1. Einschließen (nur Methode 'W')\n", "2. Ausschließen (Methode 'W' NICHT anzeigen)\n",
         "Method-Filter hinzugefügt. Gesamt: 2\n"},
        {"6", sizeof filters.url_filters[0].text, &filters.url_filter_count,
         [](int i) { return filters.url_filters[i].text; },
         [](int i) { return filters.url_filters[i].is_exclude; },
         "URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin', 'wp-'): ",
         "1. Einschließen (nur URLs mit 'W')\n", "2. Ausschließen (URLs mit 'W' NICHT anzeigen)\n",
         "URL-Filter hinzugefügt. Gesamt: 2\n"},
        {"8", sizeof filters.annotation_filters[0].text, &filters.annotation_filter_count,
         [](int i) { return filters.annotation_filters[i].text; },
         [](int i) { return filters.annotation_filters[i].is_exclude; },
         "Annotations-Suchtext eingeben (z.B. 'Long Payload', 'SQL'): ",
         "1. Einschließen (nur Annotationen mit 'W')\n",
         "2. Ausschließen (Annotationen mit 'W' NICHT anzeigen)\n",
         "Annotations-Filter hinzugefügt. Gesamt: 2\n"},
    };
    for (const TextKindCase &c : cases) {
        SCOPED_TRACE(c.choice);
        memset(&filters, 0, sizeof filters);
        // Occupies slot 0, so the new filter must go to slot 1 and an overwrite of the first would
        // show.
        strcpy(c.text(0), "first");
        *c.count = 1;
        // safe_read_string refuses size - 1 or more characters: a field of 16 bytes would take 14
        // and refuse 15. The input therefore sends the refused length first, then this word, then
        // 2 for exclude and b to leave.
        const std::string word(c.size - 2, 'w');
        const std::string input =
            std::string(c.choice) + "\n" + std::string(c.size - 1, 'w') + "\n" + word + "\n2\nb\n";

        std::string out = with_stdin(input, [] { menu_set_filters(); });

        // Takes the line by value so the table stays unchanged, and replaces only the first
        // capital W; no other may stand before it.
        auto with_word = [&](std::string line) { return line.replace(line.find('W'), 1, word); };
        EXPECT_NE(out.find("Auswahl: " + c.prompt + TOO_LONG + c.prompt + "\nFilter-Typ wählen:\n" +
                           with_word(c.include_line) + with_word(c.exclude_line) + "Auswahl: " + c.added +
                           "\nPREVIEW:\n"),
                  std::string::npos);
        EXPECT_EQ(*c.count, 2);
        EXPECT_STREQ(c.text(0), "first");
        EXPECT_EQ(c.text(1), word);
        EXPECT_EQ(c.is_exclude(1), 1);
        // The seeded filter plus the new one; more would mean that another kind's list was touched
        // as well.
        EXPECT_EQ(filter_total(), 2);
    }
}

}  // namespace
