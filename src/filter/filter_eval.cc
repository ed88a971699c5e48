// The evaluation gives the results of search_in_string for every filter
// element, but folds each entry field once per entry instead of once per
// element: a count first folds every filter value once ("prepares" the set),
// then walks the store, folding only the fields of the kinds that have
// filters and testing the folded values against that one folded copy.
// Folding is the one of search_in_string: the first 511 bytes of the field,
// the first 255 of the value, only A-Z changed.
#include "filter/filter_eval.h"

#include <cstring>

#include "annotate/annotator.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"
#include "input/entry_store.h"

namespace
{

// The folded values of one text kind, exclusions and inclusions apart so
// that each pass looks only at its own elements.
struct PreparedTextKind {
    int exclude_count;
    int include_count;
    const char *exclude[MAX_FILTERS];
    size_t exclude_len[MAX_FILTERS];
    const char *include[MAX_FILTERS];
    size_t include_len[MAX_FILTERS];
    char folded[MAX_FILTERS][SEARCH_PATTERN_LIMIT + 1];
};

// The five text kinds, in the order the evaluation tries them.
enum TextKind { TK_METHOD, TK_IP, TK_ANNOTATION, TK_USERAGENT, TK_URL, TEXT_KIND_COUNT };

struct PreparedSet {
    PreparedTextKind text[TEXT_KIND_COUNT];
};

// Static: up to 500 folded values of 256 bytes are too large for the stack.
PreparedSet prepared;

const char *
filter_text(TextKind kind, int i)
{
    switch (kind) {
    case TK_METHOD:
        return filters.method_filters[i].method;
    case TK_IP:
        return filters.ip_filters[i].ip;
    case TK_ANNOTATION:
        return filters.annotation_filters[i].text;
    case TK_USERAGENT:
        return filters.useragent_filters[i].text;
    case TK_URL:
        return filters.url_filters[i].text;
    default:
        return "";
    }
}

int
filter_is_exclude(TextKind kind, int i)
{
    switch (kind) {
    case TK_METHOD:
        return filters.method_filters[i].is_exclude;
    case TK_IP:
        return filters.ip_filters[i].is_exclude;
    case TK_ANNOTATION:
        return filters.annotation_filters[i].is_exclude;
    case TK_USERAGENT:
        return filters.useragent_filters[i].is_exclude;
    case TK_URL:
        return filters.url_filters[i].is_exclude;
    default:
        return 0;
    }
}

int
filter_count(TextKind kind)
{
    switch (kind) {
    case TK_METHOD:
        return filters.method_filter_count;
    case TK_IP:
        return filters.ip_filter_count;
    case TK_ANNOTATION:
        return filters.annotation_filter_count;
    case TK_USERAGENT:
        return filters.useragent_filter_count;
    case TK_URL:
        return filters.url_filter_count;
    default:
        return 0;
    }
}

void
prepare_text_kind(TextKind kind)
{
    PreparedTextKind &p = prepared.text[kind];
    p.exclude_count = 0;
    p.include_count = 0;
    int n = filter_count(kind);
    for (int i = 0; i < n; i++) {
        size_t len = fold_ascii(p.folded[i], filter_text(kind, i), SEARCH_PATTERN_LIMIT);
        if (filter_is_exclude(kind, i)) {
            p.exclude[p.exclude_count] = p.folded[i];
            p.exclude_len[p.exclude_count++] = len;
        } else {
            p.include[p.include_count] = p.folded[i];
            p.include_len[p.include_count++] = len;
        }
    }
}

void
prepare_filters()
{
    for (int k = 0; k < TEXT_KIND_COUNT; k++)
        prepare_text_kind(static_cast<TextKind>(k));
}

// The list rule for one text kind against one entry field: a matching
// exclusion fails, else a matching inclusion passes, else the kind passes
// only when it has no inclusion at all.
int
text_kind_passes(TextKind kind, const char *field)
{
    const PreparedTextKind &p = prepared.text[kind];
    if (p.exclude_count == 0 && p.include_count == 0)
        return 1;
    char folded[SEARCH_TEXT_LIMIT + 1];
    size_t len = fold_ascii(folded, field, SEARCH_TEXT_LIMIT);
    for (int i = 0; i < p.exclude_count; i++)
        if (folded_contains(folded, len, p.exclude[i], p.exclude_len[i]))
            return 0;
    for (int i = 0; i < p.include_count; i++)
        if (folded_contains(folded, len, p.include[i], p.include_len[i]))
            return 1;
    return p.include_count == 0;
}

// The designed evaluation of an entry against the prepared set. The kinds
// are tried cheapest first; no test has a side effect, so stopping at the
// first failing kind gives the result of the full conjunction.
int
entry_passes(const LogEntry &e)
{
    return status_code_matches(e.status_code) && is_annotated(e.annotated) && time_matches(e.time) &&
           text_kind_passes(TK_METHOD, e.method) && text_kind_passes(TK_IP, e.ip_address) &&
           text_kind_passes(TK_ANNOTATION, e.annotation) && text_kind_passes(TK_USERAGENT, e.user_agent) &&
           text_kind_passes(TK_URL, e.url_path);
}

// A single matcher called from outside: its own kind is prepared afresh,
// since the set may have changed since the last evaluation.
int
matcher_passes(TextKind kind, const char *field)
{
    prepare_text_kind(kind);
    return text_kind_passes(kind, field);
}

} // namespace

int
status_code_matches(int code)
{
    int n = filters.status_filter_count;
    if (n == 0)
        return 1;
    int has_inclusion = 0;
    for (int i = 0; i < n; i++)
        if (filters.status_filters[i].is_exclude && filters.status_filters[i].code == code)
            return 0;
    for (int i = 0; i < n; i++) {
        if (filters.status_filters[i].is_exclude)
            continue;
        has_inclusion = 1;
        if (filters.status_filters[i].code == code)
            return 1;
    }
    return !has_inclusion;
}

int
time_matches(LogTime time)
{
    int n = filters.timerange_filter_count;
    if (n == 0)
        return 1;
    int has_inclusion = 0;
    for (int i = 0; i < n; i++)
        if (filters.timerange_filters[i].is_exclude &&
            time_matches_pattern(time, filters.timerange_filters[i]))
            return 0;
    for (int i = 0; i < n; i++) {
        if (filters.timerange_filters[i].is_exclude)
            continue;
        has_inclusion = 1;
        if (time_matches_pattern(time, filters.timerange_filters[i]))
            return 1;
    }
    return !has_inclusion;
}

int
is_annotated(int annotated)
{
    if (!filters.annotated_filter_active)
        return 1;
    if (filters.annotated_filter_exclude)
        return annotated != 1;
    return annotated == 1;
}

int
method_matches(const char *method)
{
    return matcher_passes(TK_METHOD, method);
}

int
ip_address_matches(const char *ip)
{
    return matcher_passes(TK_IP, ip);
}

int
user_agent_matches(const char *user_agent)
{
    return matcher_passes(TK_USERAGENT, user_agent);
}

int
url_matches(const char *url)
{
    return matcher_passes(TK_URL, url);
}

int
annotation_matches(const char *annotation)
{
    return matcher_passes(TK_ANNOTATION, annotation);
}

int
passes_filter(int index)
{
    prepare_filters();
    return entry_passes(all_entries[index]);
}

int
count_filtered_entries()
{
    prepare_filters();
    int count = 0;
    for (int i = 0; i < total_entries; i++) {
        // Records are 9 KB apart, too far for the hardware prefetcher: ask
        // ahead for the lines the first tests read.
        if (i + 8 < total_entries) {
            const LogEntry &ahead = all_entries[i + 8];
            __builtin_prefetch(&ahead.status_code);
            __builtin_prefetch(&ahead.annotated);
            __builtin_prefetch(ahead.url_path);
            __builtin_prefetch(ahead.user_agent);
        }
        count += entry_passes(all_entries[i]);
    }
    return count;
}
