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
print_value_start(FILE *out, int index, int is_exclude)
{
    if (index > 0)
        fputc(',', out);
    if (is_exclude)
        fputc('!', out);
}

void
print_year(FILE *out, int year)
{
    if (year == -1)
        fprintf(out, "*");
    else
        fprintf(out, "%04d", year);
}

void
print_time_range(FILE *out, const TimeRangeFilter &f)
{
    char month[3], day[3], hour[3], minute[3], second[3];
    print_year(out, f.start.year);
    format_time_component(f.start.month, month, sizeof month);
    format_time_component(f.start.day, day, sizeof day);
    format_time_component(f.start.hour, hour, sizeof hour);
    format_time_component(f.start.minute, minute, sizeof minute);
    format_time_component(f.start.second, second, sizeof second);
    fprintf(out, "-%s-%s-%s-%s-%s:", month, day, hour, minute, second);
    print_year(out, f.end.year);
    format_time_component(f.end.month, month, sizeof month);
    format_time_component(f.end.day, day, sizeof day);
    format_time_component(f.end.hour, hour, sizeof hour);
    format_time_component(f.end.minute, minute, sizeof minute);
    format_time_component(f.end.second, second, sizeof second);
    fprintf(out, "-%s-%s-%s-%s-%s", month, day, hour, minute, second);
}

void
print_status_group(FILE *out)
{
    if (filters.status_filter_count == 0)
        return;
    fprintf(out, "--status=");
    for (int i = 0; i < filters.status_filter_count; i++) {
        print_value_start(out, i, filters.status_filters[i].is_exclude);
        fprintf(out, "%d", filters.status_filters[i].code);
    }
    fputc(' ', out);
}

void
print_method_group(FILE *out)
{
    if (filters.method_filter_count == 0)
        return;
    fprintf(out, "--method=");
    for (int i = 0; i < filters.method_filter_count; i++) {
        print_value_start(out, i, filters.method_filters[i].is_exclude);
        fprintf(out, "%s", filters.method_filters[i].method);
    }
    fputc(' ', out);
}

void
print_ip_group(FILE *out)
{
    if (filters.ip_filter_count == 0)
        return;
    fprintf(out, "--ip=");
    for (int i = 0; i < filters.ip_filter_count; i++) {
        print_value_start(out, i, filters.ip_filters[i].is_exclude);
        fprintf(out, "%s", filters.ip_filters[i].ip);
    }
    fputc(' ', out);
}

void
print_useragent_group(FILE *out)
{
    if (filters.useragent_filter_count == 0)
        return;
    fprintf(out, "--useragent=");
    for (int i = 0; i < filters.useragent_filter_count; i++) {
        print_value_start(out, i, filters.useragent_filters[i].is_exclude);
        fprintf(out, "%s", filters.useragent_filters[i].text);
    }
    fputc(' ', out);
}

void
print_url_group(FILE *out)
{
    if (filters.url_filter_count == 0)
        return;
    fprintf(out, "--url=");
    for (int i = 0; i < filters.url_filter_count; i++) {
        print_value_start(out, i, filters.url_filters[i].is_exclude);
        fprintf(out, "%s", filters.url_filters[i].text);
    }
    fputc(' ', out);
}

void
print_timerange_group(FILE *out)
{
    if (filters.timerange_filter_count == 0)
        return;
    fprintf(out, "--timerange=");
    for (int i = 0; i < filters.timerange_filter_count; i++) {
        print_value_start(out, i, filters.timerange_filters[i].is_exclude);
        // is_cross_midnight is not printed: parsing the text sets it anew.
        print_time_range(out, filters.timerange_filters[i]);
    }
    fputc(' ', out);
}

void
print_annotated_slot(FILE *out)
{
    if (!filters.annotated_filter_active)
        return;
    // Always written as true: the exclusion alone carries the slot's effect,
    // also for a slot that was set with "false".
    fprintf(out, "--annotated=%strue ", filters.annotated_filter_exclude ? "!" : "");
}

void
print_annotation_group(FILE *out)
{
    if (filters.annotation_filter_count == 0)
        return;
    fprintf(out, "--annotation=");
    for (int i = 0; i < filters.annotation_filter_count; i++) {
        print_value_start(out, i, filters.annotation_filters[i].is_exclude);
        fprintf(out, "%s", filters.annotation_filters[i].text);
    }
    fputc(' ', out);
}

} // namespace

void
write_filter_args(FILE *out)
{
    if (filter_total() == 0)
        return;
    fprintf(out, "-f ");
    print_status_group(out);
    print_method_group(out);
    print_ip_group(out);
    print_useragent_group(out);
    print_url_group(out);
    print_timerange_group(out);
    print_annotated_slot(out);
    print_annotation_group(out);
    fputc('\n', out);
}

void
print_filter_args()
{
    write_filter_args(stdout);
}
