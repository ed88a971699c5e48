// The command-line filter language. The input is
//   words, one per line  NUL  the answers on standard input
// (no NUL: no answers). Each word goes to parse_filter_argument as one
// command-line argument ("-v" turns on the DEBUG lines, as on the command
// line). The set that results is printed with print_filter_args, and that
// line is split at blanks the way a shell would and parsed again into a
// fresh set. When the set lies inside the conditions of a faithful echo (no
// text value holds a blank or a comma or begins with "!", no group's value
// list exceeds the 1023 characters the parser reads), the second set must be
// the first one again: same kinds, values, order within a kind, exclusions,
// and the same effect of the annotated slot.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_args.h"
#include "filter/filter_echo.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "filter_set_check.h"
#include "fuzz_support.h"
#include "run_as_program.h"
#include "verbose.h"

namespace {

constexpr size_t VALUE_LIST_LIMIT = 1023;

FilterSet first_set;
FilterSet second_set;

bool
faithful_text(const char *value)
{
    return value[0] != '!' && strpbrk(value, " \t,") == nullptr;
}

bool
set_is_faithful(const FilterSet &s)
{
    for (int i = 0; i < s.method_filter_count; i++)
        if (!faithful_text(s.method_filters[i].method))
            return false;
    for (int i = 0; i < s.ip_filter_count; i++)
        if (!faithful_text(s.ip_filters[i].ip))
            return false;
    for (int i = 0; i < s.useragent_filter_count; i++)
        if (!faithful_text(s.useragent_filters[i].text))
            return false;
    for (int i = 0; i < s.url_filter_count; i++)
        if (!faithful_text(s.url_filters[i].text))
            return false;
    for (int i = 0; i < s.annotation_filter_count; i++)
        if (!faithful_text(s.annotation_filters[i].text))
            return false;
    return true;
}

std::vector<std::string>
split_words(const std::string &text, const char *separators)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(separators, at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool
same_time(const LogTime &a, const LogTime &b)
{
    return a.day == b.day && a.month == b.month && a.year == b.year && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The effect of the annotated slot: which of an annotated and a plain entry
// it lets through.
int
annotated_effect(const FilterSet &s)
{
    filters = s;
    return is_annotated(1) * 2 + is_annotated(0);
}

const char *
first_difference(const FilterSet &a, const FilterSet &b)
{
    if (a.status_filter_count != b.status_filter_count)
        return "status count";
    for (int i = 0; i < a.status_filter_count; i++)
        if (a.status_filters[i].code != b.status_filters[i].code ||
            a.status_filters[i].is_exclude != b.status_filters[i].is_exclude)
            return "status filter";
    if (a.method_filter_count != b.method_filter_count)
        return "method count";
    for (int i = 0; i < a.method_filter_count; i++)
        if (strcmp(a.method_filters[i].method, b.method_filters[i].method) != 0 ||
            a.method_filters[i].is_exclude != b.method_filters[i].is_exclude)
            return "method filter";
    if (a.ip_filter_count != b.ip_filter_count)
        return "ip count";
    for (int i = 0; i < a.ip_filter_count; i++)
        if (strcmp(a.ip_filters[i].ip, b.ip_filters[i].ip) != 0 ||
            a.ip_filters[i].is_exclude != b.ip_filters[i].is_exclude)
            return "ip filter";
    if (a.useragent_filter_count != b.useragent_filter_count)
        return "useragent count";
    for (int i = 0; i < a.useragent_filter_count; i++)
        if (strcmp(a.useragent_filters[i].text, b.useragent_filters[i].text) != 0 ||
            a.useragent_filters[i].is_exclude != b.useragent_filters[i].is_exclude)
            return "useragent filter";
    if (a.url_filter_count != b.url_filter_count)
        return "url count";
    for (int i = 0; i < a.url_filter_count; i++)
        if (strcmp(a.url_filters[i].text, b.url_filters[i].text) != 0 ||
            a.url_filters[i].is_exclude != b.url_filters[i].is_exclude)
            return "url filter";
    if (a.timerange_filter_count != b.timerange_filter_count)
        return "timerange count";
    for (int i = 0; i < a.timerange_filter_count; i++) {
        const TimeRangeFilter &x = a.timerange_filters[i];
        const TimeRangeFilter &y = b.timerange_filters[i];
        if (!same_time(x.start, y.start) || !same_time(x.end, y.end) || x.is_exclude != y.is_exclude ||
            x.is_cross_midnight != y.is_cross_midnight)
            return "timerange filter";
    }
    if (a.annotation_filter_count != b.annotation_filter_count)
        return "annotation count";
    for (int i = 0; i < a.annotation_filter_count; i++)
        if (strcmp(a.annotation_filters[i].text, b.annotation_filters[i].text) != 0 ||
            a.annotation_filters[i].is_exclude != b.annotation_filters[i].is_exclude)
            return "annotation filter";
    if ((a.annotated_filter_active != 0) != (b.annotated_filter_active != 0))
        return "annotated slot in use";
    if (a.annotated_filter_active != 0 && annotated_effect(a) != annotated_effect(b))
        return "effect of the annotated slot";
    return nullptr;
}

// Every time range of the echo that needed a confirmation asks again: this
// many answers "1" cover the most ranges a set can hold.
const std::string &
confirmations()
{
    static std::string answers;
    if (answers.empty())
        for (int i = 0; i <= MAX_FILTERS; i++)
            answers += "1\n";
    return answers;
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    fuzz_run_as_program();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nul = input.find('\0');
    std::string words_part = input.substr(0, nul);
    std::string answers = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    memset(&filters, 0, sizeof filters);
    flag_verbose = 0;
    fuzz_set_stdin(reinterpret_cast<const uint8_t *>(answers.data()), answers.size());
    try {
        for (const std::string &word : split_words(words_part, "\n")) {
            if (word == "-v")
                flag_verbose = 1;
            else
                parse_filter_argument(word.c_str());
        }
    } catch (const ProcessEnded &) {
        fuzz_fail("the filter parser must never end the process");
    }
    fuzz_check_filter_set(filters);
    first_set = filters;

    std::string echo = fuzz_capture_stdout(print_filter_args);
    if (filter_total() == 0) {
        if (!echo.empty())
            fuzz_fail("an empty filter set must print nothing");
        return 0;
    }
    if (echo.compare(0, 3, "-f ") != 0 || echo.size() < 5 || echo.compare(echo.size() - 2, 2, " \n") != 0)
        fuzz_fail("the echo must be \"-f \", the groups each ending in a blank, and a line break");

    std::vector<std::string> echo_words = split_words(echo, " \t\n");
    bool faithful = set_is_faithful(first_set);
    for (size_t i = 1; i < echo_words.size() && faithful; i++) {
        size_t eq = echo_words[i].find('=');
        if (eq != std::string::npos && echo_words[i].size() - eq - 1 > VALUE_LIST_LIMIT)
            faithful = false;
    }
    if (!faithful)
        return 0;

    memset(&filters, 0, sizeof filters);
    fuzz_set_stdin(reinterpret_cast<const uint8_t *>(confirmations().data()), confirmations().size());
    if (echo_words.empty() || echo_words[0] != "-f")
        fuzz_fail("the echo must begin with -f");
    for (size_t i = 1; i < echo_words.size(); i++)
        if (parse_filter_argument(echo_words[i].c_str()) != 1)
            fuzz_fail("a group of the echo names no filter kind");
    second_set = filters;
    const char *difference = first_difference(first_set, second_set);
    if (difference != nullptr) {
        fprintf(stderr, "echo: %s", echo.c_str());
        fuzz_fail(difference);
    }
    return 0;
}
