#ifndef FILTER_TIME_PATTERN_H
#define FILTER_TIME_PATTERN_H

#include <cstddef>

#include "filter/filter_set.h"
#include "input/store/log_entry.h"

// -1 if t lies before pattern p, 1 if after, 0 if it fits (wildcards skipped).
int compare_times(LogTime t, LogTime p);

// 1 when the dates agree and the start time of day lies after the end time of
// day, read down to the first wildcard.
int is_cross_midnight_range(LogTime start, LogTime end);

// 1 if t lies in the range of f; is_exclude is not looked at.
int time_matches_pattern(LogTime t, TimeRangeFilter f);

// Checks a candidate range before it is stored and sets its
// is_cross_midnight. May print notes and ask the operator on the console.
// Returns 1 to accept, 0 to refuse.
int validate_time_filter(TimeRangeFilter *f);

// How validate_time_filter reads the operator's answer to "Continue anyway?":
// 1 takes the range, anything else refuses it. The console's reader, set by
// the run; until one is set, every range with a warning is refused.
using TimeRangeAnswer = int (*)();
void set_time_range_answer(TimeRangeAnswer read_answer);

// "*" for -1, otherwise "%02d"; always terminated within size bytes.
void format_time_component(int value, char *buffer, int size);

#endif  // FILTER_TIME_PATTERN_H
