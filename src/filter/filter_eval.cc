// The evaluation gives the results of search_in_string for every filter
// element, but folds each entry field once per entry instead of once per
// element: a count first folds every filter value once ("prepares" the set),
// then walks the store, folding only the fields of the kinds that have
// filters and testing the folded values against that one folded copy.
// Folding is the one of search_in_string: the first 511 bytes of the field,
// the first 255 of the value, only A-Z changed. An entry field is folded 16
// bytes at a time, reading only within its fixed array, and a value is looked
// for 16 places at a time; the results are those of folded_contains.
#include "filter/filter_eval.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <oneapi/tbb/blocked_range.h>

#include "annotate/annotator.h"
#include "annotate/crs_check.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"
#include "input/store/entry_store.h"
#include "input/store/parallel_pass.h"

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

// The five text kinds.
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


typedef uint8_t Bytes16 __attribute__((vector_size(16)));
// Byte positions in a chunk are read off the low bits first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the chunked fold and search assume little-endian");
constexpr size_t CHUNK = sizeof(Bytes16);

// The index of the first marked byte of a compare result, or CHUNK.
size_t
first_marked(Bytes16 mask)
{
    uint64_t half[2];
    memcpy(half, &mask, sizeof half);
    if (half[0] != 0)
        return static_cast<size_t>(__builtin_ctzll(half[0])) / 8;
    if (half[1] != 0)
        return 8 + static_cast<size_t>(__builtin_ctzll(half[1])) / 8;
    return CHUNK;
}

// Room for a folded field: its text, the NUL, and one chunk past both, so
// that chunks can be written and read whole near the end.
constexpr size_t FOLDED_SIZE = SEARCH_TEXT_LIMIT + 1 + CHUNK;

// folded_contains for a text folded by fold_field into a FOLDED_SIZE buffer:
// 16 places are tried at once by comparing the pattern's first and last byte,
// and only where both agree are the bytes between compared.
int
folded_field_contains(const char *text, size_t len, const char *pattern, size_t pattern_len)
{
    if (pattern_len == 0)
        return 1;
    if (pattern_len > len)
        return 0;
    if (pattern_len == 1)
        return memchr(text, pattern[0], len) != nullptr;
    const uint8_t first = static_cast<uint8_t>(pattern[0]);
    const uint8_t last = static_cast<uint8_t>(pattern[pattern_len - 1]);
    const size_t places = len - pattern_len + 1;
    for (size_t i = 0; i < places; i += CHUNK) {
        Bytes16 a, b;
        memcpy(&a, text + i, CHUNK);
        memcpy(&b, text + i + pattern_len - 1, CHUNK);
        Bytes16 hits = (a == first) & (b == last);
        uint64_t half[2];
        memcpy(half, &hits, sizeof half);
        for (size_t h = 0; h < 2; h++) {
            while (half[h] != 0) {
                size_t byte = static_cast<size_t>(__builtin_ctzll(half[h])) / 8;
                half[h] &= ~(static_cast<uint64_t>(0xff) << (byte * 8));
                size_t at = i + 8 * h + byte;
                if (at >= places)
                    break;
                if (memcmp(text + at + 1, pattern + 1, pattern_len - 2) == 0)
                    return 1;
            }
        }
    }
    return 0;
}

// fold_ascii over a field of field_size bytes, 16 at a time: whole chunks are
// read only while they lie inside the field, the rest goes byte by byte.
// dest needs FOLDED_SIZE bytes, as a chunk may be written whole past the
// limit before the length is cut back to it.
size_t
fold_field(char *dest, const char *field, size_t field_size)
{
    size_t n = 0;
    while (n < SEARCH_TEXT_LIMIT && n + CHUNK <= field_size) {
        Bytes16 v;
        memcpy(&v, field + n, CHUNK);
        Bytes16 upper = (v >= 'A') & (v <= 'Z');
        Bytes16 folded = v + (upper & 32);
        memcpy(dest + n, &folded, CHUNK);
        size_t end = first_marked(v == 0);
        if (end < CHUNK) {
            n += end;
            if (n > SEARCH_TEXT_LIMIT)
                n = SEARCH_TEXT_LIMIT;
            dest[n] = '\0';
            return n;
        }
        n += CHUNK;
    }
    if (n >= SEARCH_TEXT_LIMIT) {
        dest[SEARCH_TEXT_LIMIT] = '\0';
        return SEARCH_TEXT_LIMIT;
    }
    size_t rest = SEARCH_TEXT_LIMIT - n;
    if (rest > field_size - n)
        rest = field_size - n;
    return n + fold_ascii(dest + n, field + n, rest);
}

// The list rule for one text kind against its folded field: a matching
// exclusion fails, else a matching inclusion passes, else the kind passes
// only when it has no inclusion at all.
int
folded_kind_passes(const PreparedTextKind &p, const char *folded, size_t len)
{
    for (int i = 0; i < p.exclude_count; i++)
        if (folded_field_contains(folded, len, p.exclude[i], p.exclude_len[i]))
            return 0;
    for (int i = 0; i < p.include_count; i++)
        if (folded_field_contains(folded, len, p.include[i], p.include_len[i]))
            return 1;
    return p.include_count == 0;
}

// field_size counts the text and its NUL: whole chunks are read only within.
int
text_kind_passes(TextKind kind, const char *field, size_t field_size)
{
    const PreparedTextKind &p = prepared.text[kind];
    if (p.exclude_count == 0 && p.include_count == 0)
        return 1;
    char folded[FOLDED_SIZE];
    size_t len = fold_field(folded, field, field_size);
    // The search reads whole chunks up to one chunk past the text.
    memset(folded + len + 1, 0, CHUNK);
    return folded_kind_passes(p, folded, len);
}

}  // namespace

void
prepare_filters()
{
    for (int k = 0; k < TEXT_KIND_COUNT; k++)
        prepare_text_kind(static_cast<TextKind>(k));
}

// The kinds are tried cheapest first; no test has a side effect, so stopping
// at the first failing kind gives the result of the full conjunction.
int
entry_passes(const Entry &e)
{
    return status_code_matches(e.status_code()) && is_annotated(e.annotated()) && time_matches(e.time()) &&
           text_kind_passes(TK_METHOD, e.method(), e.method_length() + 1) &&
           text_kind_passes(TK_IP, e.ip_address(), e.ip_address_length() + 1) &&
           text_kind_passes(TK_ANNOTATION, e.annotation(), strlen(e.annotation()) + 1) &&
           text_kind_passes(TK_URL, e.url_path(), e.url_path_length() + 1) &&
           text_kind_passes(TK_USERAGENT, e.user_agent(), e.user_agent_length() + 1) &&
           (crs_score_minimum < 0 || crs_score_of(e) >= crs_score_minimum);
}

namespace {

int
matcher_passes(TextKind kind, const char *text)
{
    prepare_text_kind(kind);
    const PreparedTextKind &p = prepared.text[kind];
    if (p.exclude_count == 0 && p.include_count == 0)
        return 1;
    char folded[FOLDED_SIZE];
    size_t len = fold_ascii(folded, text, SEARCH_TEXT_LIMIT);
    memset(folded + len + 1, 0, CHUNK);
    return folded_kind_passes(p, folded, len);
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

// The entries one task of a pass over the filters tests.
constexpr int32_t COUNT_BLOCK = 4096;

// Sets passing[i - begin] to 1 for each index i from begin to end - 1 whose
// entry passes the filter set as last prepared, else to 0; on all threads.
static void
mark_passing_entries(int32_t begin, int32_t end, uint8_t *passing)
{
    parallel_pass(oneapi::tbb::blocked_range<int32_t>(begin, end, COUNT_BLOCK),
                  [&](const oneapi::tbb::blocked_range<int32_t> &range) {
                      for (int32_t i = range.begin(); i != range.end(); i++)
                          passing[i - begin] = static_cast<uint8_t>(entry_passes(entry_at(i)));
                  });
}

void
for_each_passing_entry(int32_t first_window, const std::function<bool(int32_t)> &row)
{
    constexpr int32_t MAX_WINDOW = 1 << 16;
    static uint8_t passing[MAX_WINDOW];
    bool all = !any_filter_active();
    int32_t window = first_window < MAX_WINDOW ? first_window : MAX_WINDOW;
    for (int32_t begin = 0, end = 0; begin < total_entries; begin = end, window = std::min(window * 2, MAX_WINDOW)) {
        end = total_entries - begin > window ? begin + window : total_entries;
        if (!all)
            mark_passing_entries(begin, end, passing);
        for (int32_t i = begin; i < end; i++)
            if ((all || passing[i - begin]) && !row(i))
                return;
    }
}

int
passes_filter(int index)
{
    if (!any_filter_active())
        return 1;
    prepare_filters();
    return entry_passes(entry_at(index));
}

int
count_filtered_entries()
{
    if (!any_filter_active())
        return total_entries;
    prepare_filters();
    // The status panel counts once per turn; on a million entries even that is
    // felt. The tests only read the entry and the prepared set. Each block
    // keeps its own count, added up here once every block is done: no total
    // is shared between threads, and the sum does not depend on how the
    // blocks fall onto them. (A parallel_reduce would join the counts in
    // oneTBB's own code, out of reach of the marks that tell the race check
    // the order of the threads.)
    int32_t blocks = (total_entries + COUNT_BLOCK - 1) / COUNT_BLOCK;
    std::vector<int> counts(static_cast<size_t>(blocks));
    parallel_pass(int32_t{0}, blocks, [&](int32_t b) {
        int32_t begin = b * COUNT_BLOCK;
        int32_t end = total_entries - begin > COUNT_BLOCK ? begin + COUNT_BLOCK : total_entries;
        int count = 0;
        for (int32_t i = begin; i != end; i++)
            count += entry_passes(entry_at(i));
        counts[static_cast<size_t>(b)] = count;
    });
    return std::accumulate(counts.begin(), counts.end(), 0);
}
