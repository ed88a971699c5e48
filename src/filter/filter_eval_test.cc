/*
 * Checks the filter tests against a small store that each test fills itself, writing filter
 * elements straight into the global set. The helpers append entries and elements; the tests then
 * ask passes_filter, count_filtered_entries or a single matcher, each of which prepares what it
 * needs, so a change to the set counts from the next call on. The first tests fix the rules by
 * hand-picked cases. The later ones compare the chunked, folded-once evaluation with a plain one
 * built on search_in_string, over random sets and over field lengths around the chunk and text
 * limits.
 */
#include "filter/filter_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "annotate/annotator.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"
#include "input/store/entry_store.h"
#include "test_support.h"

namespace
{

// The defaults describe an ordinary entry, so a test names only the fields it is about. The
// pointer members own nothing: their text must live until add_entry returns.
struct EntrySpec {
    const char *ip = "10.0.0.1";
    const char *method = "GET";
    std::string url = "/";
    int status = 200;
    const char *user_agent = "Mozilla/5.0";
    const char *annotation = "";
    LogTime time = {31, 8, 2025, 12, 0, 0};
};

// Cuts src to size - 1 bytes and always ends it with a NUL. size must be at least 1, since size -
// 1 would wrap at 0.
void
copy_field(char *dest, size_t size, const std::string &src)
{
    size_t n = std::min(src.size(), size - 1);
    memcpy(dest, src.data(), n);
    dest[n] = '\0';
}

// Appends one record straight to the store, with exactly the given fields.
int
add_entry(const EntrySpec &s)
{
    EntryFields f;
    f.ip = s.ip;
    f.method = s.method;
    f.url = s.url;
    f.status = s.status;
    f.user_agent = s.user_agent;
    f.annotation = s.annotation;
    f.time = s.time;
    return add_entry_fields(f);
}

// Appends without looking at the array's end, as do the other add helpers; the caller keeps the
// count within the list.
void
add_status(int code, int is_exclude)
{
    filters.status_filters[filters.status_filter_count++] = {code, is_exclude};
}

// Picks the text member at compile time by which name the filter type has: method, ip, or else
// text. count is a reference into the global set, so the new element takes effect at once.
template <typename Filter>
void
add_text(Filter *list, int32_t &count, const std::string &text, int is_exclude)
{
    Filter &f = list[count++];
    if constexpr (requires { f.method; })
        copy_field(f.method, sizeof f.method, text);
    else if constexpr (requires { f.ip; })
        copy_field(f.ip, sizeof f.ip, text);
    else
        copy_field(f.text, sizeof f.text, text);
    f.is_exclude = is_exclude;
}

void
add_method(const std::string &t, int ex = 0)
{
    add_text(filters.method_filters, filters.method_filter_count, t, ex);
}
void
add_ip(const std::string &t, int ex = 0)
{
    add_text(filters.ip_filters, filters.ip_filter_count, t, ex);
}
void
add_useragent(const std::string &t, int ex = 0)
{
    add_text(filters.useragent_filters, filters.useragent_filter_count, t, ex);
}
void
add_url(const std::string &t, int ex = 0)
{
    add_text(filters.url_filters, filters.url_filter_count, t, ex);
}
void
add_annotation(const std::string &t, int ex = 0)
{
    add_text(filters.annotation_filters, filters.annotation_filter_count, t, ex);
}

// is_cross_midnight is worked out from the two ends, so a test cannot store a flag that disagrees
// with its range.
void
add_range(LogTime start, LogTime end, int is_exclude)
{
    TimeRangeFilter f{};
    f.start = start;
    f.end = end;
    f.is_exclude = is_exclude;
    f.is_cross_midnight = is_cross_midnight_range(start, end);
    filters.timerange_filters[filters.timerange_filter_count++] = f;
}

// The set and the store are global, so they are reset on both sides of each test. The aliases
// below only give this one fixture several suite names.
class FilterEval : public testing::Test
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

using PassesFilter = FilterEval;
using CountFilteredEntries = FilterEval;
using ListMatchers = FilterEval;
using IsAnnotated = FilterEval;

} // namespace

// With no filter active the count is total_entries itself and no entry is tested.
TEST_F(CountFilteredEntries, CountsEveryEntryWithAnEmptySetAndNoneOfAnEmptyStore)
{
    EXPECT_EQ(count_filtered_entries(), 0);
    add_entry({});
    add_entry({.status = 404});
    EXPECT_EQ(count_filtered_entries(), 2);
}

// A large store is counted in ranges on several threads; every range must
// add exactly its own passing entries.
TEST_F(CountFilteredEntries, CountsALargeStoreAsOnePassWould)
{
    // 10000 entries make three blocks of 4096, 4096 and 1808. Entry 9998 is no multiple of 7, so
    // it puts one more match close to the end of the short last block.
    for (int i = 0; i < 10000; i++)
        add_entry({.status = i % 7 == 0 || i == 9998 ? 404 : 200});
    add_status(404, 0);
    // The multiples of 7 from 0 to 9996 are 1429, which is 10000 / 7 + 1; entry 9998 makes it
    // 1430.
    EXPECT_EQ(count_filtered_entries(), 10000 / 7 + 2);
    // The inclusion of 404 stays in the set, but now both codes in the store are excluded, and
    // exclusions are tried first.
    add_status(200, 1);
    add_status(404, 1);
    EXPECT_EQ(count_filtered_entries(), 0);
}

TEST_F(PassesFilter, CombinesStatusInclusionsAndExclusions)
{
    int ok = add_entry({.status = 200});
    int not_modified = add_entry({.status = 304});
    int missing = add_entry({.status = 404});

    // 404 falls to its exclusion, 200 and 304 to the inclusion they do not match, so nothing is
    // left.
    add_status(404, 0);
    add_status(404, 1);
    EXPECT_EQ(count_filtered_entries(), 0);

    // Setting the count to 0 is enough to empty a list, as elements at or past the count are not
    // read.
    filters.status_filter_count = 0;
    add_status(404, 1);
    EXPECT_EQ(passes_filter(ok), 1);
    EXPECT_EQ(passes_filter(not_modified), 1);
    EXPECT_EQ(passes_filter(missing), 0);

    // Two inclusions are alternatives: matching either one passes.
    filters.status_filter_count = 0;
    add_status(200, 0);
    add_status(304, 0);
    EXPECT_EQ(passes_filter(ok), 1);
    EXPECT_EQ(passes_filter(not_modified), 1);
    EXPECT_EQ(passes_filter(missing), 0);
}

// Each matcher looks at its own kind alone, so the elements left in the other lists do not disturb
// the later checks.
TEST_F(ListMatchers, TestSubstringsWithoutRegardToLetterCase)
{
    add_method("post");
    EXPECT_EQ(method_matches("POST"), 1);
    EXPECT_EQ(method_matches("GET"), 0);

    filters.method_filter_count = 0;
    add_method("T");
    EXPECT_EQ(method_matches("GET"), 1);
    EXPECT_EQ(method_matches("POST"), 1);
    EXPECT_EQ(method_matches("PUT"), 1);
    EXPECT_EQ(method_matches("HEAD"), 0);

    add_ip("10.0.0.1");
    EXPECT_EQ(ip_address_matches("10.0.0.15"), 1);
    EXPECT_EQ(ip_address_matches("110.0.0.1"), 1);
    EXPECT_EQ(ip_address_matches("10.0.0.2"), 0);

    add_useragent("BOT", 1);
    EXPECT_EQ(user_agent_matches("Googlebot/2.1"), 0);
    EXPECT_EQ(user_agent_matches("Mozilla/5.0"), 1);

    // Only A-Z fold: Ä and ä stay different.
    add_url("\xc3\x84rger");
    // The letters after the first one fold and match. The capital is the bytes C3 84 and the small
    // letter C3 A4; neither second byte lies in A-Z, so they are compared as they stand.
    EXPECT_EQ(url_matches("/\xc3\x84RGER"), 1);
    EXPECT_EQ(url_matches("/\xc3\xa4rger"), 0);

    add_annotation("sql");
    EXPECT_EQ(annotation_matches("Path Traversal,SQL Injection"), 1);
    EXPECT_EQ(annotation_matches(""), 0);
}

TEST_F(ListMatchers, LetAnEntryWithoutLabelFailInclusionsAndPassExclusions)
{
    int plain = add_entry({});
    add_annotation("Scanner");
    EXPECT_EQ(passes_filter(plain), 0);
    // Turning the flag in place is enough, because passes_filter prepares the set anew on every
    // call.
    filters.annotation_filters[0].is_exclude = 1;
    EXPECT_EQ(passes_filter(plain), 1);
}

TEST_F(ListMatchers, ExclusionWinsOverAMatchingInclusion)
{
    add_useragent("mozilla");
    add_useragent("X11", 1);
    EXPECT_EQ(user_agent_matches("Mozilla/5.0 (X11)"), 0);
    EXPECT_EQ(user_agent_matches("Mozilla/5.0"), 1);
    // No exclusion matches here; the entry fails because the kind has an inclusion and it is not
    // found.
    EXPECT_EQ(user_agent_matches("curl/8.0"), 0);
}

TEST_F(ListMatchers, SeeOnlyTheFirst511CharactersOfTheFieldAnd255OfTheValue)
{
    // The slash and 509 letters fill 510 characters, so X is the last one seen. "aX" ends right at
    // the limit and is found, while "aXY" needs the character after it.
    std::string path = "/" + std::string(509, 'a') + "XYZ"; // X at 511, Y at 512
    add_url("aX");
    EXPECT_EQ(url_matches(path.c_str()), 1);
    filters.url_filter_count = 0;
    add_url("aXY");
    EXPECT_EQ(url_matches(path.c_str()), 0);

    // Characters of the value beyond the 255th are ignored.
    filters.url_filter_count = 0;
    add_url(std::string(255, 'b') + "never there");
    EXPECT_EQ(url_matches(("/" + std::string(300, 'B')).c_str()), 1);

    // "admin" begins at the 602nd character, so the stored path fails an inclusion that its full
    // text would match.
    int far = add_entry({.url = "/" + std::string(600, 'x') + "admin"});
    filters.url_filter_count = 0;
    add_url("admin");
    EXPECT_EQ(passes_filter(far), 0);
}

TEST_F(IsAnnotated, FollowsTheSlotTruthTable)
{
    struct Row {
        int active, exclude, flag, expected;
    } rows[] = {
        {0, 0, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 0, 1},
    };
    // An inactive slot passes everything, even with exclude set; an active one wants the flag to
    // be 1, or not 1 when it excludes. The streamed digits name the row that failed.
    for (const Row &r : rows) {
        filters.annotated_filter_active = r.active;
        filters.annotated_filter_exclude = r.exclude;
        // The value word is never consulted.
        filters.annotated_filter_value = 0;
        EXPECT_EQ(is_annotated(r.flag), r.expected) << r.active << r.exclude << r.flag;
    }
}

TEST_F(PassesFilter, AnnotatedSlotWithAnAnnotationExclusion)
{
    int plain = add_entry({});
    int long_payload = add_entry({.annotation = "Long Payload,Path Traversal"});
    int sql = add_entry({.annotation = "SQL Injection"});
    filters.annotated_filter_active = 1;
    add_annotation("Long", 1);
    // The unlabelled entry would pass the exclusion of "Long", so it is the annotated slot that
    // rejects it. The next entry is annotated but excluded; only the third satisfies both.
    EXPECT_EQ(passes_filter(plain), 0);
    EXPECT_EQ(passes_filter(long_payload), 0);
    EXPECT_EQ(passes_filter(sql), 1);
}

TEST_F(PassesFilter, TimeRangeIncludesItsFirstAndLastSecond)
{
    int before = add_entry({.time = {31, 8, 2025, 7, 59, 59}});
    int first = add_entry({.time = {31, 8, 2025, 8, 0, 0}});
    int last = add_entry({.time = {31, 8, 2025, 18, 0, 0}});
    int after = add_entry({.time = {31, 8, 2025, 18, 0, 1}});
    add_range({31, 8, 2025, 8, 0, 0}, {31, 8, 2025, 18, 0, 0}, 0);
    EXPECT_EQ(passes_filter(before), 0);
    EXPECT_EQ(passes_filter(first), 1);
    EXPECT_EQ(passes_filter(last), 1);
    EXPECT_EQ(passes_filter(after), 0);

    // As an exclusion the same range keeps only the two outside.
    filters.timerange_filters[0].is_exclude = 1;
    EXPECT_EQ(count_filtered_entries(), 2);
    EXPECT_EQ(passes_filter(before), 1);
}

TEST_F(PassesFilter, JoinsTheKindsByAnd)
{
    int both = add_entry({.ip = "192.168.1.1", .status = 200});
    int wrong_status = add_entry({.ip = "192.168.1.1", .status = 404});
    int wrong_ip = add_entry({.ip = "10.0.0.1", .status = 200});
    add_status(200, 0);
    add_ip("192.168.1.1");
    EXPECT_EQ(passes_filter(both), 1);
    EXPECT_EQ(passes_filter(wrong_status), 0);
    EXPECT_EQ(passes_filter(wrong_ip), 0);
    EXPECT_EQ(count_filtered_entries(), 1);
}

TEST_F(PassesFilter, SeesFilterChangesBetweenCalls)
{
    int e = add_entry({.url = "/admin"});
    add_url("admin");
    EXPECT_EQ(passes_filter(e), 1);
    // Overwrites the value inside the set without touching any count, so a folded copy kept from
    // the previous call would still find "admin".
    strcpy(filters.url_filters[0].text, "login");
    EXPECT_EQ(passes_filter(e), 0);
    EXPECT_EQ(count_filtered_entries(), 0);
    // "login" does not occur in the path, so the same element lets the entry through once it is an
    // exclusion.
    filters.url_filters[0].is_exclude = 1;
    EXPECT_EQ(count_filtered_entries(), 1);
}

namespace
{

// The designed evaluation, element by element through search_in_string: the
// reference that the folded-once evaluation must agree with.
template <typename Filter, typename Text>
int
reference_list(const Filter *list, int n, Text text_of, const char *field)
{
    if (n == 0)
        return 1;
    for (int i = 0; i < n; i++)
        if (list[i].is_exclude && search_in_string(field, text_of(list[i])))
            return 0;
    int has_inclusion = 0;
    for (int i = 0; i < n; i++) {
        if (list[i].is_exclude)
            continue;
        has_inclusion = 1;
        if (search_in_string(field, text_of(list[i])))
            return 1;
    }
    return !has_inclusion;
}

// Gathers excluded, matched and has_inclusion in one loop instead of two passes with early
// returns, which gives the same rule by another route. Time patterns go through
// time_matches_pattern here too, so only the way ranges combine is checked. The score test of
// entry_passes has no counterpart, so the two agree only while that test lets the entries through.
int
reference_passes(const Entry &e)
{
    // Serves the three kinds whose member is called text; method and ip need lambdas of their own.
    auto text = [](const auto &f) { return f.text; };
    int status = 1;
    if (filters.status_filter_count > 0) {
        int has_inclusion = 0, matched = 0, excluded = 0;
        for (int i = 0; i < filters.status_filter_count; i++) {
            const StatusFilter &f = filters.status_filters[i];
            if (f.is_exclude && f.code == e.status_code())
                excluded = 1;
            if (!f.is_exclude) {
                has_inclusion = 1;
                matched |= f.code == e.status_code();
            }
        }
        status = !excluded && (matched || !has_inclusion);
    }
    int time = 1;
    if (filters.timerange_filter_count > 0) {
        int has_inclusion = 0, matched = 0, excluded = 0;
        for (int i = 0; i < filters.timerange_filter_count; i++) {
            const TimeRangeFilter &f = filters.timerange_filters[i];
            int m = time_matches_pattern(e.time(), f);
            if (f.is_exclude)
                excluded |= m;
            else {
                has_inclusion = 1;
                matched |= m;
            }
        }
        time = !excluded && (matched || !has_inclusion);
    }
    int annotated = !filters.annotated_filter_active ||
                    (filters.annotated_filter_exclude ? e.annotated() != 1 : e.annotated() == 1);
    return status && time && annotated &&
           reference_list(
               filters.method_filters, filters.method_filter_count,
               [](const MethodFilter &f) { return f.method; }, e.method()) &&
           reference_list(
               filters.ip_filters, filters.ip_filter_count, [](const IpFilter &f) { return f.ip; },
               e.ip_address()) &&
           reference_list(filters.useragent_filters, filters.useragent_filter_count, text, e.user_agent()) &&
           reference_list(filters.url_filters, filters.url_filter_count, text, e.url_path()) &&
           reference_list(filters.annotation_filters, filters.annotation_filter_count, text, e.annotation());
}

// Short texts over a small alphabet in mixed case with bytes above 127, so
// that random values often occur in random fields.
std::string
random_text(std::mt19937 &rng, size_t max_len)
{
    static const char ALPHABET[] = "aAbBcC/.-\xc3\x84\xe4 ";
    std::uniform_int_distribution<size_t> len(0, max_len);
    // sizeof counts the closing NUL, so the last usable index is sizeof - 2: 12 for these 13
    // bytes. A NUL drawn into the text would cut it short.
    std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
    std::string s(len(rng), ' ');
    for (char &c : s)
        c = ALPHABET[pick(rng)];
    return s;
}

} // namespace

TEST_F(PassesFilter, AgreesWithTheElementBySubstringTestOnRandomSets)
{
    // The fixed seed repeats the same entries and sets on every run, so a reported round and entry
    // can be found again.
    std::mt19937 rng(20250831);
    std::uniform_int_distribution<int> coin(0, 1);
    // Serves both as a number of elements per kind and as an index into the four statuses.
    std::uniform_int_distribution<int> few(0, 3);
    std::uniform_int_distribution<int> hour(0, 23);
    const int statuses[] = {200, 301, 404, 500};

    for (int i = 0; i < 300; i++) {
        EntrySpec s;
        // Some fields fill their arrays to the last byte (the agent is cut to 255).
        std::string ip = random_text(rng, 8), method = random_text(rng, 9);
        std::string ua = coin(rng) ? random_text(rng, 30) : std::string(240, 'c') + random_text(rng, 30);
        std::string annotation = random_text(rng, 12);
        // These pointers refer to strings local to this turn of the loop, which outlive the
        // add_entry call below.
        s.ip = ip.c_str();
        s.method = method.c_str();
        s.user_agent = ua.c_str();
        s.annotation = annotation.c_str();
        // Some paths reach far beyond the 511 characters the test looks at.
        s.url = coin(rng) ? random_text(rng, 40) : std::string(500, 'a') + random_text(rng, 40);
        s.status = statuses[few(rng)];
        s.time = {31, 8, 2025, hour(rng), 0, 0};
        add_entry(s);
    }

    for (int round = 0; round < 200; round++) {
        // Clears every count and flag of the set but leaves the store, so all rounds test the same
        // 300 entries.
        memset(&filters, 0, sizeof filters);
        for (int k = few(rng); k > 0; k--)
            add_status(statuses[few(rng)], coin(rng));
        for (int k = few(rng); k > 0; k--)
            add_method(random_text(rng, 2), coin(rng));
        for (int k = few(rng); k > 0; k--)
            add_ip(random_text(rng, 3), coin(rng));
        for (int k = few(rng); k > 0; k--)
            add_useragent(random_text(rng, 3), coin(rng));
        // The long form has 254 to 257 characters and so falls on both sides of the 255 that are
        // compared; the paths of 500 letters give it something to match.
        for (int k = few(rng); k > 0; k--)
            add_url(coin(rng) ? random_text(rng, 3) : std::string(254, 'a') + random_text(rng, 3), coin(rng));
        for (int k = few(rng); k > 0; k--)
            add_annotation(random_text(rng, 2), coin(rng));
        // The two hours are drawn separately, so the start may be later than the end.
        if (coin(rng))
            add_range({-1, -1, -1, hour(rng), 0, 0}, {-1, -1, -1, hour(rng), 0, 0}, coin(rng));
        filters.annotated_filter_active = coin(rng);
        filters.annotated_filter_exclude = coin(rng);

        int expected = 0;
        for (int i = 0; i < total_entries; i++) {
            int r = reference_passes(entry_at(i));
            expected += r;
            // Stops at the first difference, since one wrong rule would otherwise fail for many
            // entries. It needs the reference to return exactly 0 or 1, as the sum below does too.
            ASSERT_EQ(passes_filter(i), r) << "round " << round << " entry " << i;
        }
        ASSERT_EQ(count_filtered_entries(), expected) << "round " << round;
    }
}

TEST_F(PassesFilter, FindsValuesAtEveryChunkBoundaryOfTheField)
{
    // Paths of many lengths, each value cut from its end or just across the
    // 511-character limit; search_in_string says what must come out.
    const size_t lengths[] = {1,   2,   15,  16,  17,  31,  32,  33,  100, 255,
                              256, 495, 496, 497, 510, 511, 512, 513, 600};
    // Length 1 takes the memchr path, 2 leaves no bytes between first and last, 3 leaves one, 15
    // to 17 lie around a chunk and 40 spans several.
    const size_t value_lengths[] = {1, 2, 3, 15, 16, 17, 40};
    int found = 0;
    int missed = 0;
    for (size_t length : lengths) {
        // Letters without a short period, so that a value seldom occurs twice.
        std::string path(length, ' ');
        // Restarting from the same state makes each shorter path a prefix of the longer ones. The
        // letters come from the upper bits, because the low bits of such a generator repeat
        // quickly.
        uint32_t state = 12345;
        for (char &c : path) {
            state = state * 1103515245 + 12345;
            c = static_cast<char>('A' + (state >> 16) % 26);
        }
        memset(&filters, 0, sizeof filters);
        // Drops the entry of the previous length. The cut agent string below is a temporary that
        // lives until the whole add_entry call is done.
        total_entries = 0;
        int e = add_entry({.url = path, .user_agent = path.substr(0, 255).c_str()});
        for (size_t value_length : value_lengths) {
            for (size_t shift = 0; shift < 3; shift++) {
                // For a path of 600, shifts 0, 1 and 2 end the value at character 512, 511 and
                // 510: just past the limit, on it and before it. For a path of 15 the ends are 15,
                // 14 and 13.
                size_t end = std::min(length, SEARCH_TEXT_LIMIT + 1) - std::min(length, shift);
                // Also keeps end - value_length below from wrapping around.
                if (value_length > end)
                    continue;
                // The path is all capitals and the value is turned into small letters, so it can
                // be found only through folding.
                std::string value = path.substr(end - value_length, value_length);
                for (char &c : value)
                    c = static_cast<char>(c + 32);
                filters.url_filter_count = 0;
                add_url(value);
                int expected = search_in_string(path.c_str(), value.c_str());
                found += expected;
                missed += !expected;
                EXPECT_EQ(passes_filter(e), expected)
                    << "path " << length << " value " << value_length << " shift " << shift;
                // Empties the path filters so that the agent is judged alone; the agent filters
                // are emptied in turn below.
                filters.url_filter_count = 0;
                add_useragent(value);
                // The expectation comes from the stored agent, not from path, because the agent
                // holds at most the first 255 characters and many values lie beyond them.
                EXPECT_EQ(passes_filter(e), search_in_string(entry_at(e).user_agent(), value.c_str()))
                    << "agent " << length << " value " << value_length << " shift " << shift;
                filters.useragent_filter_count = 0;
            }
        }
    }
    // Both outcomes occur: values across the limit are not found.
    EXPECT_GT(found, 100);
    // Only values ending at character 512 can be missed: three lengths reach that far, with seven
    // values each, so at most 21. Short ones may still occur earlier in the path.
    EXPECT_GT(missed, 10);
}
