// The command-line filter language: "--kind=value1,!value2". Every value is
// checked and appended to the global filter set on its own; a bad value is
// reported and skipped, and nothing here ends the program.
#include "filter/filter_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/filter_set.h"
#include "filter/time_pattern.h"
#include "plain_text.h"
#include "verbose.h"

namespace
{

// Longest kind name kept; every keyword is far shorter.
constexpr size_t KIND_NAME_LIMIT = 55;
// Longest value list kept; the rest is cut before the list is split.
constexpr size_t VALUE_LIST_LIMIT = 1023;
// Longest time-range item kept.
constexpr size_t TIMERANGE_ITEM_LIMIT = 255;

// Tested in this order; the first one contained in the kind name wins.
const char *const KEYWORDS[] = {"status", "ip",        "method",    "useragent",
                                "url",    "timerange", "annotated", "annotation"};

const char *
exclude_mark(int is_exclude)
{
    return is_exclude ? "!" : "";
}

// Copies at most limit characters of src into dest (limit + 1 bytes).
void
copy_cut(char *dest, const char *src, size_t limit)
{
    size_t n = strnlen(src, limit);
    memcpy(dest, src, n);
    dest[n] = '\0';
}

// Copies an accepted text value into its field; the caller has checked that
// it is shorter than the field.
void
store_text(char *field, size_t width, const char *item)
{
    copy_cut(field, item, width - 1);
    field[width - 1] = '\0';
}

// Splits text at runs of '-' into at most max_parts components, written in
// place. Returns the number found.
int
split_components(char *text, char **parts, int max_parts)
{
    int n = 0;
    char *p = text;
    while (n < max_parts) {
        while (*p == '-')
            p++;
        if (*p == '\0')
            break;
        parts[n++] = p;
        while (*p != '\0' && *p != '-')
            p++;
        if (*p == '-')
            *p++ = '\0';
    }
    return n;
}

struct ComponentSpec {
    const char *name;
    int min;
    int max;
};

// Reads the six components of one side (year first) into t. Returns 0 when
// the side has fewer than six components or one is out of range (its
// message printed); the components after a bad one are not read.
int
parse_time_side(char *text, const ComponentSpec spec[6], LogTime *t)
{
    char *parts[6];
    int n = split_components(text, parts, 6);
    int32_t *fields[6] = {&t->year, &t->month, &t->day, &t->hour, &t->minute, &t->second};
    for (int i = 0; i < 6; i++) {
        if (i >= n)
            return 0;
        int value = parse_time_component(parts[i], spec[i].name, spec[i].min, spec[i].max);
        if (value == -2)
            return 0;
        *fields[i] = value;
    }
    return 1;
}

const ComponentSpec START_SPEC[6] = {{"Startjahr", 1970, 2100}, {"Startmonat", 1, 12},
                                     {"Starttag", 1, 31},       {"Startstunde", 0, 23},
                                     {"Startminute", 0, 59},    {"Startsekunde", 0, 59}};
const ComponentSpec END_SPEC[6] = {{"Endjahr", 1970, 2100}, {"Endmonat", 1, 12},  {"Endtag", 1, 31},
                                   {"Endstunde", 0, 23},    {"Endminute", 0, 59}, {"Endsekunde", 0, 59}};

void
dispatch_item(const char *item, int is_exclude, const char *keyword)
{
    if (strcmp(keyword, "status") == 0)
        add_parsed_status_filter(item, is_exclude);
    else if (strcmp(keyword, "ip") == 0)
        add_parsed_ip_filter(item, is_exclude);
    else if (strcmp(keyword, "method") == 0)
        add_parsed_method_filter(item, is_exclude);
    else if (strcmp(keyword, "useragent") == 0)
        add_parsed_useragent_filter(item, is_exclude);
    else if (strcmp(keyword, "url") == 0)
        add_parsed_url_filter(item, is_exclude);
    else if (strcmp(keyword, "timerange") == 0)
        add_parsed_timerange_filter(item, is_exclude);
    else if (strcmp(keyword, "annotated") == 0)
        add_parsed_annotated_filter(item, is_exclude);
    else if (strcmp(keyword, "annotation") == 0)
        add_parsed_annotation_filter(item, is_exclude);
}

} // namespace

int
parse_filter_argument(const char *arg)
{
    if (!starts_with(arg, "--"))
        return 0;
    const char *equals = strchr(arg, '=');
    if (equals == nullptr) {
        printf("WARNING: Ungültiges Filter-Format, kein '=' gefunden: %s\n", arg);
        return 0;
    }
    // A longer kind name is cut to its first 55 characters before the test.
    char kind[KIND_NAME_LIMIT + 1];
    size_t kind_len = static_cast<size_t>(equals - (arg + 2));
    if (kind_len > KIND_NAME_LIMIT)
        kind_len = KIND_NAME_LIMIT;
    memcpy(kind, arg + 2, kind_len);
    kind[kind_len] = '\0';

    for (const char *keyword : KEYWORDS) {
        if (strstr(kind, keyword) != nullptr) {
            parse_filter_values(equals + 1, keyword);
            return 1;
        }
    }
    printf("WARNING: Unbekannter Filtertyp: %s\n", kind);
    return 0;
}

void
parse_filter_values(const char *values, const char *keyword)
{
    char list[VALUE_LIST_LIMIT + 1];
    copy_cut(list, values, VALUE_LIST_LIMIT);

    // The walk keeps its own cursor, so an adder that splits its item (the
    // time range) cannot disturb it.
    char *p = list;
    while (*p != '\0') {
        while (*p == ',')
            p++;
        if (*p == '\0')
            break;
        char *item = p;
        while (*p != '\0' && *p != ',')
            p++;
        if (*p == ',')
            *p++ = '\0';

        while (*item == ' ')
            item++;
        int is_exclude = 0;
        if (*item == '!') {
            is_exclude = 1;
            item++;
        }
        if (*item == '\0')
            continue;
        dispatch_item(item, is_exclude, keyword);
    }
}

void
add_parsed_status_filter(const char *item, int is_exclude)
{
    if (filters.status_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    char *end = nullptr;
    // strtoll saturates, so a number beyond 32 bits stays out of range.
    long long code = strtoll(item, &end, 10);
    if (end == item || *end != '\0') {
        printf("ERROR: Ungültiger Wert im Statuscode-Filter: %s\n", item);
        return;
    }
    if (code < 100 || code > 599) {
        printf("WARNING: Invalid status code: %s (must be 100-599)\n", item);
        return;
    }
    StatusFilter &f = filters.status_filters[filters.status_filter_count++];
    f.code = static_cast<int32_t>(code);
    f.is_exclude = is_exclude;
    if (flag_verbose)
        printf("DEBUG: Filter hinzugefügt: %s%d\n", exclude_mark(is_exclude), f.code);
}

void
add_parsed_ip_filter(const char *item, int is_exclude)
{
    if (filters.ip_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    IpFilter &f = filters.ip_filters[filters.ip_filter_count];
    if (strlen(item) >= sizeof f.ip) {
        printf("WARNING: IP-Adresse zu lang: %s\n", item);
        return;
    }
    store_text(f.ip, sizeof f.ip, item);
    f.is_exclude = is_exclude;
    filters.ip_filter_count++;
    if (flag_verbose)
        printf("DEBUG: IP-Adressfilter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_method_filter(const char *item, int is_exclude)
{
    if (filters.method_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    MethodFilter &f = filters.method_filters[filters.method_filter_count];
    if (strlen(item) >= sizeof f.method) {
        printf("WARNING: Methoden-Filterwert zu lang: %s\n", item);
        return;
    }
    store_text(f.method, sizeof f.method, item);
    f.is_exclude = is_exclude;
    filters.method_filter_count++;
    if (flag_verbose)
        printf("DEBUG: Methoden-Filter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_useragent_filter(const char *item, int is_exclude)
{
    if (filters.useragent_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    UserAgentFilter &f = filters.useragent_filters[filters.useragent_filter_count];
    if (strlen(item) >= sizeof f.text) {
        printf("WARNING: User agent Filterwert zu lang: %s\n", item);
        return;
    }
    store_text(f.text, sizeof f.text, item);
    f.is_exclude = is_exclude;
    filters.useragent_filter_count++;
    if (flag_verbose)
        printf("DEBUG: User Agent Filter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_url_filter(const char *item, int is_exclude)
{
    if (filters.url_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    UrlFilter &f = filters.url_filters[filters.url_filter_count];
    if (strlen(item) >= sizeof f.text) {
        printf("WARNING: URL/Payload Filterwert zu lang: %s\n", item);
        return;
    }
    store_text(f.text, sizeof f.text, item);
    f.is_exclude = is_exclude;
    filters.url_filter_count++;
    if (flag_verbose)
        printf("DEBUG: URL/Payload-Filter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_annotation_filter(const char *item, int is_exclude)
{
    if (filters.annotation_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    AnnotationFilter &f = filters.annotation_filters[filters.annotation_filter_count];
    if (strlen(item) >= sizeof f.text) {
        printf("WARNING: Annotations-Filterwert zu lang: %s\n", item);
        return;
    }
    store_text(f.text, sizeof f.text, item);
    f.is_exclude = is_exclude;
    filters.annotation_filter_count++;
    if (flag_verbose)
        printf("DEBUG: Annotations-Filter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_annotated_filter(const char *item, int is_exclude)
{
    if (strcmp(item, "true") == 0) {
        filters.annotated_filter_value = 1;
        filters.annotated_filter_exclude = is_exclude;
    } else if (strcmp(item, "false") == 0) {
        // "false" asks for the entries without an annotation, the reverse of
        // "true": stored as the inverted exclusion, so every reader of the
        // slot, which looks only at the exclusion, sees the same effect.
        filters.annotated_filter_value = 0;
        filters.annotated_filter_exclude = !is_exclude;
    } else {
        printf("WARNING: Ungültiger Wert für --annotated Filter: %s (nur 'true' unterstützt)\n", item);
        return;
    }
    filters.annotated_filter_active = 1;
    if (flag_verbose)
        printf("DEBUG: Annotations-Flag-Filter hinzugefügt: %s%s\n", exclude_mark(is_exclude), item);
}

void
add_parsed_timerange_filter(const char *item, int is_exclude)
{
    if (filters.timerange_filter_count >= MAX_FILTERS) {
        printf("WARNING: MAX_FILTERS überschritten, ignoriere: %s\n", item);
        return;
    }
    char copy[TIMERANGE_ITEM_LIMIT + 1];
    copy_cut(copy, item, TIMERANGE_ITEM_LIMIT);
    TimeRangeFilter candidate;
    memset(&candidate, 0, sizeof candidate);

    char *colon = strchr(copy, ':');
    if (colon == nullptr) {
        puts("ERROR: Missing ':' separator in timerange filter");
        return;
    }
    *colon = '\0';
    if (!parse_time_side(copy, START_SPEC, &candidate.start))
        return;
    if (!parse_time_side(colon + 1, END_SPEC, &candidate.end))
        return;

    candidate.is_exclude = is_exclude;
    if (!validate_time_filter(&candidate)) {
        puts("Filter validation failed. Not adding filter.");
        return;
    }
    filters.timerange_filters[filters.timerange_filter_count++] = candidate;
    if (flag_verbose)
        printf("DEBUG: Zeitraum-Filter hinzugefügt (%s)%s\n", is_exclude ? "ausschließen" : "einschließen",
               candidate.is_cross_midnight ? " [Cross-Midnight]" : "");
}

int
parse_time_component(const char *text, const char *name, int min, int max)
{
    if (strcmp(text, "*") == 0)
        return -1;
    // Read into 64 bits (saturated) so that a number beyond 32 bits is
    // compared, and shown, whole.
    long long number = strtoll(text, nullptr, 10);
    if (number >= min && number <= max)
        return static_cast<int>(number);
    printf("ERROR: %s außerhalb des möglichen Bereichs: %lld (sollte %d-%d sein)\n", name, number, min, max);
    return -2;
}
