#include "filter/time_pattern.h"

int compare_times(LogTime, LogTime) { return 0; }
int is_cross_midnight_range(LogTime, LogTime) { return 0; }
int time_matches_pattern(LogTime, TimeRangeFilter) { return 1; }
int validate_time_filter(TimeRangeFilter *) { return 1; }
void format_time_component(int, char *buffer, int) { buffer[0] = '\0'; }
