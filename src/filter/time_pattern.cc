// Time patterns are LogTime records in which -1 stands for "any value". All
// comparisons walk the fields from the most significant (year) down to the
// second, skipping the wildcard fields of the pattern.
#include "filter/time_pattern.h"

#include <cstdio>
#include <cstring>

namespace
{

int
refuse_range()
{
    return 0;
}

TimeRangeAnswer range_answer = refuse_range;

// -1, 0 or 1 as a is below, equal to or above b.
int
compare_field(int32_t a, int32_t b)
{
    if (a < b)
        return -1;
    return a > b ? 1 : 0;
}

// The date fields of start and end agree unless both are set and differ.
int
dates_agree(const LogTime &start, const LogTime &end)
{
    if (start.year != -1 && end.year != -1 && start.year != end.year)
        return 0;
    if (start.month != -1 && end.month != -1 && start.month != end.month)
        return 0;
    if (start.day != -1 && end.day != -1 && start.day != end.day)
        return 0;
    return 1;
}

// Part of the cross-midnight test: 0 when t's time of day lies on the wrong
// side of the bound p, read down to p's first wildcard. direction -1 asks
// "not before p", direction 1 asks "not after p".
int
time_of_day_within(const LogTime &t, const LogTime &p, int direction)
{
    if (p.hour == -1)
        return 1;
    int c = compare_field(t.hour, p.hour);
    if (c == direction)
        return 0;
    if (c != 0 || p.minute == -1)
        return 1;
    c = compare_field(t.minute, p.minute);
    if (c == direction)
        return 0;
    if (c != 0 || p.second == -1)
        return 1;
    return compare_field(t.second, p.second) != direction;
}

// Appends text to the warning line without ever running past its end.
void
append_warning(char *line, size_t size, const char *text)
{
    size_t used = strlen(line);
    snprintf(line + used, size - used, "%s", text);
}

} // namespace

int
compare_times(LogTime t, LogTime p)
{
    const int32_t tv[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    const int32_t pv[6] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
    for (int i = 0; i < 6; i++) {
        if (pv[i] == -1)
            continue;
        if (tv[i] != pv[i])
            return tv[i] < pv[i] ? -1 : 1;
    }
    return 0;
}

int
is_cross_midnight_range(LogTime start, LogTime end)
{
    if (!dates_agree(start, end))
        return 0;
    if (start.hour == -1 || end.hour == -1)
        return 0;
    if (start.hour != end.hour)
        return start.hour > end.hour;
    if (start.minute == -1 || end.minute == -1)
        return 0;
    if (start.minute != end.minute)
        return start.minute > end.minute;
    if (start.second == -1 || end.second == -1)
        return 0;
    return start.second > end.second;
}

int
time_matches_pattern(LogTime t, TimeRangeFilter f)
{
    if (!f.is_cross_midnight)
        return compare_times(t, f.start) >= 0 && compare_times(t, f.end) <= 0;

    int after_start = time_of_day_within(t, f.start, -1);
    int before_end = time_of_day_within(t, f.end, 1);
    // Only the start's date pins the day: both windows lie on that one day.
    int date_ok = (f.start.year == -1 || f.start.year == t.year) &&
                  (f.start.month == -1 || f.start.month == t.month) &&
                  (f.start.day == -1 || f.start.day == t.day);
    return (after_start || before_end) && date_ok;
}

int
validate_time_filter(TimeRangeFilter *f)
{
    char warning[512] = "";
    if (f->start.year == -1 && f->end.year != -1)
        append_warning(warning, sizeof warning, "WARNING: Start year is wildcard but end year is specific. ");
    if (f->start.month == -1 && f->end.month != -1)
        append_warning(warning, sizeof warning,
                       "WARNING: Start month is wildcard but end month is specific. ");
    if (f->start.day == -1 && f->end.day != -1)
        append_warning(warning, sizeof warning, "WARNING: Start day is wildcard but end day is specific. ");

    f->is_cross_midnight = is_cross_midnight_range(f->start, f->end);
    if (f->is_cross_midnight) {
        // clang-format off
        puts("INFO: Cross-midnight pattern detected. Filter will match entries from start time until midnight AND from midnight until end time.");
        // clang-format on
        puts("      Example: 22:00-06:00 matches 22:00-23:59 AND 00:00-06:00");
    }

    // Different specific years never cross midnight, so this holds for every such pair.
    if (f->start.year != -1 && f->end.year != -1 && f->start.year > f->end.year) {
        printf("ERROR: Start year (%d) is after end year (%d)\n", f->start.year, f->end.year);
        return 0;
    }

    if (warning[0] != '\0') {
        printf("%s\n", warning);
        printf("Continue anyway? (1=Yes, 0=No): ");
        // The question stays visible when standard output is a pipe.
        fflush(stdout);
        // b, m, q and the end of standard input all come back as codes below 0
        // and refuse, like 0; none of them leaves a dialog or ends the program here.
        if (range_answer() != 1)
            return 0;
    }
    return 1;
}

void
format_time_component(int value, char *buffer, int size)
{
    if (size <= 0)
        return;
    if (value == -1)
        snprintf(buffer, static_cast<size_t>(size), "%s", "*");
    else
        snprintf(buffer, static_cast<size_t>(size), "%02d", value);
}

void
set_time_range_answer(TimeRangeAnswer read_answer)
{
    range_answer = read_answer;
}
