// Prints the filter set in the command-line filter language, so that the
// line can be pasted back as start arguments. The groups come in a fixed
// order, whatever the order the filters were added in; each ends in a blank.
// Values are printed as stored, unquoted: a value holding a blank or a comma,
// or beginning with "!", does not come back as the same value.
#include "filter/filter_echo.h"

#include <cstdio>

#include "filter/filter_set.h"
#include "filter/time_pattern.h"

namespace
{

// The separator before every value of a group but the first, then the
// value's exclusion mark.
void
print_value_start(int index, int is_exclude)
{
    if (index > 0)
        putchar(',');
    if (is_exclude)
        putchar('!');
}

void
print_year(int year)
{
    if (year == -1)
        printf("*");
    else
        printf("%04d", year);
}

void
print_time_range(const TimeRangeFilter &f)
{
    char month[3], day[3], hour[3], minute[3], second[3];
    print_year(f.start.year);
    format_time_component(f.start.month, month, sizeof month);
    format_time_component(f.start.day, day, sizeof day);
    format_time_component(f.start.hour, hour, sizeof hour);
    format_time_component(f.start.minute, minute, sizeof minute);
    format_time_component(f.start.second, second, sizeof second);
    printf("-%s-%s-%s-%s-%s:", month, day, hour, minute, second);
    print_year(f.end.year);
    format_time_component(f.end.month, month, sizeof month);
    format_time_component(f.end.day, day, sizeof day);
    format_time_component(f.end.hour, hour, sizeof hour);
    format_time_component(f.end.minute, minute, sizeof minute);
    format_time_component(f.end.second, second, sizeof second);
    printf("-%s-%s-%s-%s-%s", month, day, hour, minute, second);
}

void
print_status_group()
{
    if (filters.status_filter_count == 0)
        return;
    printf("--status=");
    for (int i = 0; i < filters.status_filter_count; i++) {
        print_value_start(i, filters.status_filters[i].is_exclude);
        printf("%d", filters.status_filters[i].code);
    }
    putchar(' ');
}

void
print_method_group()
{
    if (filters.method_filter_count == 0)
        return;
    printf("--method=");
    for (int i = 0; i < filters.method_filter_count; i++) {
        print_value_start(i, filters.method_filters[i].is_exclude);
        printf("%s", filters.method_filters[i].method);
    }
    putchar(' ');
}

void
print_ip_group()
{
    if (filters.ip_filter_count == 0)
        return;
    printf("--ip=");
    for (int i = 0; i < filters.ip_filter_count; i++) {
        print_value_start(i, filters.ip_filters[i].is_exclude);
        printf("%s", filters.ip_filters[i].ip);
    }
    putchar(' ');
}

void
print_useragent_group()
{
    if (filters.useragent_filter_count == 0)
        return;
    printf("--useragent=");
    for (int i = 0; i < filters.useragent_filter_count; i++) {
        print_value_start(i, filters.useragent_filters[i].is_exclude);
        printf("%s", filters.useragent_filters[i].text);
    }
    putchar(' ');
}

void
print_url_group()
{
    if (filters.url_filter_count == 0)
        return;
    printf("--url=");
    for (int i = 0; i < filters.url_filter_count; i++) {
        print_value_start(i, filters.url_filters[i].is_exclude);
        printf("%s", filters.url_filters[i].text);
    }
    putchar(' ');
}

void
print_timerange_group()
{
    if (filters.timerange_filter_count == 0)
        return;
    printf("--timerange=");
    for (int i = 0; i < filters.timerange_filter_count; i++) {
        print_value_start(i, filters.timerange_filters[i].is_exclude);
        // is_cross_midnight is not printed: parsing the text sets it anew.
        print_time_range(filters.timerange_filters[i]);
    }
    putchar(' ');
}

void
print_annotated_slot()
{
    if (!filters.annotated_filter_active)
        return;
    // Always written as true: the exclusion alone carries the slot's effect,
    // also for a slot that was set with "false".
    printf("--annotated=%strue ", filters.annotated_filter_exclude ? "!" : "");
}

void
print_annotation_group()
{
    if (filters.annotation_filter_count == 0)
        return;
    printf("--annotation=");
    for (int i = 0; i < filters.annotation_filter_count; i++) {
        print_value_start(i, filters.annotation_filters[i].is_exclude);
        printf("%s", filters.annotation_filters[i].text);
    }
    putchar(' ');
}

} // namespace

void
print_filter_args()
{
    if (filter_total() == 0)
        return;
    printf("-f ");
    print_status_group();
    print_method_group();
    print_ip_group();
    print_useragent_group();
    print_url_group();
    print_timerange_group();
    print_annotated_slot();
    print_annotation_group();
    putchar('\n');
}
