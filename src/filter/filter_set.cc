/*
 * Holds the run's one filter set and answers whether a list filter, the annotated switch or the
 * CRS score minimum is in force.
 */
#include "filter/filter_set.h"

FilterSet filters;

int
filter_total()
{
    return filters.status_filter_count + filters.method_filter_count + filters.ip_filter_count +
           filters.timerange_filter_count + filters.useragent_filter_count + filters.url_filter_count +
           filters.annotation_filter_count + filters.annotated_filter_active;
}

int32_t crs_score_minimum = -1;

bool
any_filter_active()
{
    // A minimum of 0 counts as set; only a negative value means no score filter.
    return filter_total() != 0 || crs_score_minimum >= 0;
}
