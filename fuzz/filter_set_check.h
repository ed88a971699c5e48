/*
 * Checks that a FilterSet is structurally sound after fuzzed input has filled it, so that both
 * fuzz targets hold the parser to the same rules. The counts are tested before the loops that use
 * them as array bounds. The set is only read, and a broken rule is reported through fuzz_fail.
 */
#ifndef FUZZ_FILTER_SET_CHECK_H
#define FUZZ_FILTER_SET_CHECK_H

#include <cstring>

#include "filter/filter_set.h"
#include "fuzz_support.h"

// Fails the input unless every count of the set lies within 0..MAX_FILTERS,
// the annotated slot holds 0 or 1, and every text in use is terminated
// within its field.
inline void
fuzz_check_filter_set(const FilterSet &s)
{
    const int counts[] = {s.status_filter_count,    s.method_filter_count, s.ip_filter_count,
                          s.timerange_filter_count, s.useragent_filter_count, s.url_filter_count,
                          s.annotation_filter_count};
    // This has to come first: a count above MAX_FILTERS would send the loops below past their
    // arrays. A count equal to MAX_FILTERS passes, being a full array.
    for (int n : counts)
        if (n < 0 || n > MAX_FILTERS)
            fuzz_fail("a filter count lies outside 0..MAX_FILTERS");
    // Both flags are tested independently, so an exclude flag of 1 passes even while the slot is
    // inactive.
    if ((s.annotated_filter_active != 0 && s.annotated_filter_active != 1) ||
        (s.annotated_filter_exclude != 0 && s.annotated_filter_exclude != 1))
        fuzz_fail("the annotated slot holds something other than 0 or 1");
    // memchr stops at the field's size, where strlen would run on past an unterminated text. A NUL
    // in the very last byte still passes.
    for (int i = 0; i < s.method_filter_count; i++)
        if (memchr(s.method_filters[i].method, '\0', sizeof s.method_filters[i].method) == nullptr)
            fuzz_fail("a method filter is not terminated within its field");
    for (int i = 0; i < s.ip_filter_count; i++)
        if (memchr(s.ip_filters[i].ip, '\0', sizeof s.ip_filters[i].ip) == nullptr)
            fuzz_fail("an ip filter is not terminated within its field");
    for (int i = 0; i < s.useragent_filter_count; i++)
        if (memchr(s.useragent_filters[i].text, '\0', sizeof s.useragent_filters[i].text) == nullptr)
            fuzz_fail("a user-agent filter is not terminated within its field");
    for (int i = 0; i < s.url_filter_count; i++)
        if (memchr(s.url_filters[i].text, '\0', sizeof s.url_filters[i].text) == nullptr)
            fuzz_fail("a url filter is not terminated within its field");
    for (int i = 0; i < s.annotation_filter_count; i++)
        if (memchr(s.annotation_filters[i].text, '\0', sizeof s.annotation_filters[i].text) == nullptr)
            fuzz_fail("an annotation filter is not terminated within its field");
    // Exclusion is kept in is_exclude, so excluded codes obey the same range: 100 and 599 pass, 99
    // and 600 fail.
    for (int i = 0; i < s.status_filter_count; i++)
        if (s.status_filters[i].code < 100 || s.status_filters[i].code > 599)
            fuzz_fail("a status filter outside 100..599 was stored");
}

#endif  // FUZZ_FILTER_SET_CHECK_H
