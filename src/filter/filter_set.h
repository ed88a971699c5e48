#ifndef FILTER_FILTER_SET_H
#define FILTER_FILTER_SET_H

#include <cstdint>

#include "input/store/log_entry.h"

// Each list kind holds at most this many filters.
constexpr int MAX_FILTERS = 100;

struct StatusFilter {
    int32_t code;
    int32_t is_exclude;
};

struct MethodFilter {
    char method[10];
    int32_t is_exclude;
};

struct IpFilter {
    char ip[50];
    int32_t is_exclude;
};

struct TimeRangeFilter {
    LogTime start;
    LogTime end;
    int32_t is_exclude;
    int32_t is_cross_midnight;
};

struct UserAgentFilter {
    char text[256];
    int32_t is_exclude;
};

struct UrlFilter {
    char text[8192];
    int32_t is_exclude;
};

struct AnnotationFilter {
    char text[64];
    int32_t is_exclude;
};

// The one filter set of the run. Within a kind an exclusion that matches
// wins, inclusions are OR-ed; the kinds are AND-ed. The elements in use are
// the first count elements of each array, in the order they were added.
struct FilterSet {
    StatusFilter status_filters[MAX_FILTERS];
    int32_t status_filter_count;
    MethodFilter method_filters[MAX_FILTERS];
    int32_t method_filter_count;
    IpFilter ip_filters[MAX_FILTERS];
    int32_t ip_filter_count;
    TimeRangeFilter timerange_filters[MAX_FILTERS];
    int32_t timerange_filter_count;
    UserAgentFilter useragent_filters[MAX_FILTERS];
    int32_t useragent_filter_count;
    UrlFilter url_filters[MAX_FILTERS];
    int32_t url_filter_count;
    int32_t annotated_filter_value;
    int32_t annotated_filter_exclude;
    int32_t annotated_filter_active;
    AnnotationFilter annotation_filters[MAX_FILTERS];
    int32_t annotation_filter_count;
};

extern FilterSet filters;

// The seven list counts plus annotated_filter_active.
int filter_total();

// The lowest CRS score an entry must have to pass (--crs-score=); -1 for no
// such filter. It is set on the command line only and is no part of the
// menus' filter set.
extern int32_t crs_score_minimum;

// True when any filter is in force, the CRS score filter included: false
// lets every entry pass untested.
bool any_filter_active();

#endif  // FILTER_FILTER_SET_H
