// A line is matched with one cursor, left to right, along the steps of its
// compiled format. A text value runs to the next literal (found 16 bytes at a
// time), a number, a list or a time runs as far as its shape allows, so a
// format that lacks a field cannot match a line by letting one value swallow
// the rest. The matcher copies nothing: the fields point into the line, as
// the built-in parser's do.
#include "input/format/log_format_match.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/store/civil_date.h"
#include "input/format/entry_fields.h"
#include "input/format/line_parser.h"
#include "input/format/line_reading.h"
#include "input/store/log_entry.h"

namespace {

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The first byte a or b in [p, end), or end. Values are mostly a few dozen
// bytes, too short for memchr's set-up to pay; 16 bytes are compared at once
// and the few after the last whole block one by one.
inline const char *
find_either(const char *p, const char *end, char a, char b)
{
#if defined(__SSE2__)
    const __m128i want_a = _mm_set1_epi8(a);
    const __m128i want_b = _mm_set1_epi8(b);
    while (end - p >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, want_a), _mm_cmpeq_epi8(block, want_b))));
        if (hits != 0)
            return p + __builtin_ctz(hits);
        p += 16;
    }
#endif
    for (; p < end; p++)
        if (*p == a || *p == b)
            return p;
    return end;
}

// The first byte c in [p, end), or end: find_either for one byte, with one
// compare a block.
inline const char *
find_byte_near(const char *p, const char *end, char c)
{
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    while (end - p >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, want)));
        if (hits != 0)
            return p + __builtin_ctz(hits);
        p += 16;
    }
#endif
    for (; p < end; p++)
        if (*p == c)
            return p;
    return end;
}

// Literals are mostly a few bytes: a loop beats a call of memcmp, which is
// left to the long ones of JSON layouts.
inline bool
literal_at(const char *p, const char *end, const char *l, size_t n)
{
    if (static_cast<size_t>(end - p) < n)
        return false;
    if (n == 0)
        return true;
    if (p[0] != l[0])
        return false;
    if (n > 8)
        return memcmp(p + 1, l + 1, n - 1) == 0;
    for (size_t i = 1; i < n; i++)
        if (p[i] != l[i])
            return false;
    return true;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LITTLE_ENDIAN_WORDS 1
#else
#define LITTLE_ENDIAN_WORDS 0
#endif

// Whether the literal after a step's value is at p: where the line has
// eight bytes left, a short literal is one masked compare of a word.
inline bool
next_literal_at(const MatchStep &s, const char *literals, const char *p, const char *end)
{
#if LITTLE_ENDIAN_WORDS
    if (s.next_size <= 8 && end - p >= 8) {
        uint64_t x;
        memcpy(&x, p, sizeof x);
        return ((x ^ s.next_word) & s.next_mask) == 0;
    }
#endif
    return literal_at(p, end, literals + s.next_at, s.next_size);
}

// The end of the digits from p.
inline const char *
skip_digits(const char *p, const char *end)
{
    while (p < end && is_digit(*p))
        p++;
    return p;
}

#if defined(__SSE2__)
// A bit for each digit among the 16 bytes at p.
inline unsigned
digit_marks(const char *p)
{
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i digits =
        _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('9' + 1)));
    return static_cast<unsigned>(_mm_movemask_epi8(digits));
}
#endif

// One item of a number list: "-", or digits with at most one dot. Where
// the line has 16 bytes left, the digits of the window are marked at once and
// the item's end is counted from the marks; the rare item that fills the
// window is read byte by byte.
inline const char *
number_item(const char *p, const char *end)
{
    if (p < end && *p == '-')
        return p + 1;
#if defined(__SSE2__)
    if (end - p >= 16) {
        // A bit for each byte that is no digit, and all bits past the window.
        unsigned other = ~digit_marks(p);
        unsigned n = static_cast<unsigned>(__builtin_ctz(other));
        if (n == 0)
            return nullptr;
        if (n < 16 && p[n] != '.')
            return p + n;
        if (n < 15) {
            unsigned m = n + 1 + static_cast<unsigned>(__builtin_ctz(other >> (n + 1)));
            if (m < 16)
                return p + m;
        }
    }
#endif
    const char *q = skip_digits(p, end);
    if (q == p)
        return nullptr;
    if (q < end && *q == '.')
        q = skip_digits(q + 1, end);
    return q;
}

bool
ends_address_item(char c)
{
    return c == ' ' || c == ',' || c == '"' || c == '\t';
}

// One item of an address list: bytes up to a blank, a comma or a quote.
inline const char *
address_item(const char *p, const char *end)
{
    const char *q = p;
#if defined(__SSE2__)
    if (end - q >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                                  _mm_cmpeq_epi8(block, _mm_set1_epi8(','))),
                                     _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (hits != 0) {
            q += __builtin_ctz(hits);
            return q == p ? nullptr : q;
        }
        q += 16;
    }
#endif
    while (q < end && !ends_address_item(*q))
        q++;
    return q == p ? nullptr : q;
}

// The length of the ", " or " : " that joins two items of a list at q, or 0.
inline size_t
list_joint(const char *q, const char *end)
{
    if (end - q < 3)
        return end - q == 2 && q[0] == ',' && q[1] == ' ' ? 2 : 0;
    uint16_t two;
    memcpy(&two, q, sizeof two);
    uint16_t comma_blank, blank_colon;
    memcpy(&comma_blank, ", ", sizeof comma_blank);
    memcpy(&blank_colon, " :", sizeof blank_colon);
    if (two == comma_blank)
        return 2;
    return two == blank_colon && q[2] == ' ' ? 3 : 0;
}

// Items joined by ", " or " : ", as nginx writes a value per upstream. The
// item reader is a template argument, so that the many numbers of a line
// cost no call each.
template <const char *(*Item)(const char *, const char *)>
inline const char *
scan_list(const char *p, const char *end)
{
    const char *q = Item(p, end);
    if (q == nullptr)
        return nullptr;
    for (size_t joint; (joint = list_joint(q, end)) != 0;) {
        const char *r = Item(q + joint, end);
        if (r == nullptr)
            return q;
        q = r;
    }
    return q;
}

// n digits at p as a number, or -1.
int
fixed_digits(const char *p, const char *end, int n)
{
    if (end - p < n)
        return -1;
    int value = 0;
    for (int i = 0; i < n; i++) {
        if (!is_digit(p[i]))
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// The month of its three-letter English name, 1 to 12, or 0. The sums of
// the names' second and third letters differ from each other, so one of
// them picks the only name to compare.
inline int
month_of(const char *p)
{
    static const char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static const signed char by_sum[31] = {2,  12, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 9, 0,
                                           10, 0,  0, 5, 0, 8, 0, 0, 0, 0, 7, 4, 6, 0, 11};
    unsigned sum = static_cast<unsigned>(static_cast<unsigned char>(p[1]) + static_cast<unsigned char>(p[2])) - 199;
    if (sum > 30 || by_sum[sum] == 0)
        return 0;
    int m = by_sum[sum];
    const char *name = names + (m - 1) * 3;
    return name[0] == p[0] && name[1] == p[1] && name[2] == p[2] ? m : 0;
}

#if !defined(__SSE2__)
// Two digits at p as a number, or -1 if either is no digit.
inline int
two_digits(const char *p)
{
    unsigned a = static_cast<unsigned char>(p[0]) - '0', b = static_cast<unsigned char>(p[1]) - '0';
    return a > 9 || b > 9 ? -1 : static_cast<int>(a * 10 + b);
}
#endif

// The two digits at p, known to be digits, as a number.
inline int
sure_two_digits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// 31/Aug/2025:00:11:42 +0000
const char *
scan_time_local(const char *p, const char *end, LogTime &t, int16_t &zone)
{
    if (end - p < 26 || p[2] != '/' || p[6] != '/' || p[11] != ':' || p[14] != ':' || p[17] != ':' || p[20] != ' ' ||
        (p[21] != '+' && p[21] != '-'))
        return nullptr;
    int month = month_of(p + 3);
    if (month == 0)
        return nullptr;
#if defined(__SSE2__)
    // The sixteen digits, tested as the digit marks of bytes 0 to 15 and
    // of bytes 10 to 25.
    const unsigned digits_from_0 = 0xB783, digits_from_10 = 0xF36D;
    if ((digit_marks(p) & digits_from_0) != digits_from_0 || (digit_marks(p + 10) & digits_from_10) != digits_from_10)
        return nullptr;
    int day = sure_two_digits(p), century = sure_two_digits(p + 7), year = sure_two_digits(p + 9);
    int hour = sure_two_digits(p + 12), minute = sure_two_digits(p + 15), second = sure_two_digits(p + 18);
    int zh = sure_two_digits(p + 22), zm = sure_two_digits(p + 24);
#else
    int day = two_digits(p), century = two_digits(p + 7), year = two_digits(p + 9);
    int hour = two_digits(p + 12), minute = two_digits(p + 15), second = two_digits(p + 18);
    int zh = two_digits(p + 22), zm = two_digits(p + 24);
    if ((day | century | year | hour | minute | second | zh | zm) < 0)
        return nullptr;
#endif
    t.day = day;
    t.month = month;
    t.year = century * 100 + year;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    zone = zone_offset_of(p[21], zh, zm);
    return p + 26;
}

// 2025-08-31T00:11:42+00:00, or with "Z" for UTC.
const char *
scan_time_iso8601(const char *p, const char *end, LogTime &t, int16_t &zone)
{
    if (end - p < 20 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':')
        return nullptr;
    t.year = fixed_digits(p, end, 4);
    t.month = fixed_digits(p + 5, end, 2);
    t.day = fixed_digits(p + 8, end, 2);
    t.hour = fixed_digits(p + 11, end, 2);
    t.minute = fixed_digits(p + 14, end, 2);
    t.second = fixed_digits(p + 17, end, 2);
    if (t.year < 0 || t.month < 0 || t.day < 0 || t.hour < 0 || t.minute < 0 || t.second < 0)
        return nullptr;
    if (p[19] == 'Z') {
        zone = 0;
        return p + 20;
    }
    if (end - p < 25 || (p[19] != '+' && p[19] != '-') || p[22] != ':')
        return nullptr;
    int zh = fixed_digits(p + 20, end, 2);
    int zm = fixed_digits(p + 23, end, 2);
    if (zh < 0 || zm < 0)
        return nullptr;
    zone = zone_offset_of(p[19], zh, zm);
    return p + 25;
}

// Seconds since the epoch with milliseconds, as UTC.
const char *
scan_msec(const char *p, const char *end, LogTime &t, int16_t &zone)
{
    const char *q = p;
    int64_t seconds = 0;
    while (q < end && is_digit(*q)) {
        // Far beyond any log's time; kept in range so that the date stays
        // in 32 bits.
        if (q - p >= 11)
            return nullptr;
        seconds = seconds * 10 + (*q - '0');
        q++;
    }
    if (q == p)
        return nullptr;
    if (q < end && *q == '.')
        q = skip_digits(q + 1, end);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    t.hour = static_cast<int32_t>(rest / 3600);
    t.minute = static_cast<int32_t>(rest / 60 % 60);
    t.second = static_cast<int32_t>(rest % 60);
    set_civil_date(days, t);
    zone = 0;
    return q;
}

// The request text [p, end) read as the built-in parser reads the quoted
// request, the value's end standing for the closing quote: a request of one
// word runs into that quote there, and so is no method. A quote inside the
// value (escape=json or none) belongs to it.
inline void
take_request(const char *p, const char *end, ParsedLine &out)
{
    const char *token_end = find_byte_near(p, end, ' ');
    size_t token_len = static_cast<size_t>(token_end - p);
    if (token_end < end && token_len <= 49 && is_plausible_method(p, token_len)) {
        set_field_text(out, CUT_METHOD, out.method, out.method_length, METHOD_WIDTH, p, token_end);
        const char *q = skip_blanks(token_end, end);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, q,
                       find_byte_near(q, end, ' '));
        return;
    }
    set_atypical_method(out);
    set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, end);
}

// Whether [p, end) holds a '"' that nginx would not have written raw.
bool
has_raw_quote(FormatEscape escape, const char *p, const char *end)
{
    if (escape == ESCAPE_NONE)
        return false;
    for (const char *q = find_byte_near(p, end, '"'); q < end; q = find_byte_near(q + 1, end, '"')) {
        if (escape == ESCAPE_DEFAULT || !quote_is_escaped(p, q))
            return true;
    }
    return false;
}

// Where a text value that starts at p ends, looking from scan on: at the next
// literal, whose first byte, with escape=json, is no escaped quote. Null when
// it never comes, or when a quote that nginx would not have written raw
// comes before it: a quote that is neither escaped nor the literal's start
// belongs to no value, unless the format logs without escapes. The literal
// and the quotes are looked for in one pass, and backslashes are counted
// only at a quote.
inline const char *
text_end(FormatEscape escape, const MatchStep &s, const char *literals, const char *p, const char *scan,
         const char *end)
{
    char first = literals[s.next_at];
    bool quotes = escape != ESCAPE_NONE;
    char also = quotes ? '"' : first;
    const char *q = scan;
    for (;;) {
        q = first == also ? find_byte_near(q, end, first) : find_either(q, end, first, also);
        if (q == end)
            return nullptr;
        if (quotes && *q == '"') {
            if (escape == ESCAPE_DEFAULT || !quote_is_escaped(p, q))
                return first == '"' && next_literal_at(s, literals, q, end) ? q : nullptr;
        } else if (next_literal_at(s, literals, q, end)) {
            return q;
        }
        q++;
    }
}

// Where a text value directly followed by another variable ends: before the
// first digit or "-" when a number or a time follows.
const char *
end_before_number(const char *p, const char *end)
{
    while (p < end && !is_digit(*p) && *p != '-')
        p++;
    return p;
}

// The value [p, q) into its field; an address into its source's place.
inline void
take_field(const MatchStep &v, const char *p, const char *q, ParsedLine &out, AddressSources &addresses)
{
    switch (v.role) {
    case ROLE_ADDRESS:
        addresses.text[v.address_source] = p;
        addresses.length[v.address_source] = static_cast<size_t>(q - p);
        break;
    case ROLE_REQUEST: take_request(p, q, out); break;
    case ROLE_METHOD:
        out.method = p;
        out.method_length = static_cast<size_t>(q - p);
        break;
    case ROLE_URI:
        out.url_path = p;
        out.url_path_length = static_cast<size_t>(q - p);
        break;
    case ROLE_STATUS: out.status_code = read_number(p, q); break;
    case ROLE_BYTES: out.bytes_sent = read_number(p, q); break;
    case ROLE_REFERRER:
        set_field_text(out, CUT_REFERRER, out.referrer, out.referrer_length, REFERRER_WIDTH, p, q);
        break;
    case ROLE_USER_AGENT:
        set_field_text(out, CUT_USER_AGENT, out.user_agent, out.user_agent_length, USER_AGENT_WIDTH, p, q);
        break;
    case ROLE_TIME:
    case ROLE_NONE: break;
    }
}

// The method and URI of a format that logs them apart, read as the built-in
// parser reads a request of the two.
void
finish_method_and_uri(ParsedLine &out)
{
    const char *uri = out.url_path;
    const char *uri_end = uri + out.url_path_length;
    if (is_plausible_method(out.method, out.method_length)) {
        if (out.method_length > METHOD_WIDTH - 1) {
            out.method_length = METHOD_WIDTH - 1;
            out.cut |= CUT_METHOD;
        }
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, uri,
                       find_byte(uri, uri_end, ' '));
    } else {
        set_atypical_method(out);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, uri, uri_end);
    }
}

// Whether a list that ends at q is followed by the literal after it, as its
// step's end asks.
inline bool
list_ends_at(const MatchStep &s, const char *literals, const char *q, const char *end)
{
    if (s.end == END_NUMBERS_THEN_BYTE)
        return q < end && *q == s.next_first;
    return next_literal_at(s, literals, q, end) && (!s.last || q + s.next_size == end);
}

// The end of the list from p that comes last before q and is followed by
// its literal, or null.
template <const char *(*Item)(const char *, const char *)>
const char *
shorter_list_end(const MatchStep &s, const char *literals, const char *p, const char *q, const char *end)
{
    const char *found = nullptr;
    for (const char *r = Item(p, end); r != nullptr && r < q;) {
        if (list_ends_at(s, literals, r, end))
            found = r;
        size_t joint = list_joint(r, end);
        if (joint == 0)
            break;
        r = Item(r + joint, end);
    }
    return found;
}

// The first place in [from, stop] where an address that ends no later than
// stop may end: where the literal after it begins (which may be inside what
// an address could hold, as a ":" before a port is), or null.
const char *
address_end(const MatchStep &s, const char *literals, const char *from, const char *stop, const char *end)
{
    for (const char *q = from; q < stop; q++)
        if (*q == s.next_first && list_ends_at(s, literals, q, end))
            return q;
    return list_ends_at(s, literals, stop, end) ? stop : nullptr;
}

// The first end of the value of step s that starts at p: where the value
// ends and the literal after it stands. Null when there is none.
inline const char *
first_end(const MatchStep &s, FormatEscape escape, const char *literals, const char *p, const char *end,
          ParsedLine &out)
{
    const char *q = nullptr;
    switch (s.end) {
    case END_AT_LITERAL:
        // Holds no raw quote, by how its end was found.
        return text_end(escape, s, literals, p, p, end);
    case END_AT_QUOTE:
        // Any raw quote ends the value, so the first one must begin the
        // literal.
        q = find_byte_near(p, end, '"');
        return q == end || !next_literal_at(s, literals, q, end) ? nullptr : q;
    case END_AT_TAIL:
        if (static_cast<size_t>(end - p) >= s.next_size &&
            literal_at(end - s.next_size, end, literals + s.next_at, s.next_size) &&
            !has_raw_quote(escape, p, end - s.next_size))
            return end - s.next_size;
        return nullptr;
    case END_BEFORE_NUMBER:
    case END_BEFORE_SLASH:
    case END_ADJACENT:
        q = s.end == END_BEFORE_NUMBER ? end_before_number(p, end)
            : s.end == END_BEFORE_SLASH ? find_byte(p, end, '/')
                                        : p;
        return has_raw_quote(escape, p, q) ? nullptr : q;
    // A value of a shape must be followed by the next literal at once, else
    // it is the value that does not fit. The longest list is tried first,
    // then the longest that its literal follows.
    case END_NUMBERS:
    case END_NUMBERS_THEN_BYTE:
        q = scan_list<number_item>(p, end);
        if (q == nullptr || list_ends_at(s, literals, q, end))
            return q;
        return shorter_list_end<number_item>(s, literals, p, q, end);
    case END_ADDRESS_LIST:
        q = scan_list<address_item>(p, end);
        if (q == nullptr || list_ends_at(s, literals, q, end))
            return q;
        return shorter_list_end<address_item>(s, literals, p, q, end);
    case END_ADDRESS:
        q = address_item(p, end);
        if (q == nullptr || !s.can_choose)
            return q != nullptr && list_ends_at(s, literals, q, end) ? q : nullptr;
        return address_end(s, literals, p + 1, q, end);
    case END_TIME: {
        LogTime t;
        int16_t zone = NO_ZONE_OFFSET;
        q = s.shape == SHAPE_TIME_LOCAL     ? scan_time_local(p, end, t, zone)
            : s.shape == SHAPE_TIME_ISO8601 ? scan_time_iso8601(p, end, t, zone)
                                            : scan_msec(p, end, t, zone);
        if (q == nullptr || !next_literal_at(s, literals, q, end) || (s.last && q + s.next_size != end))
            return nullptr;
        if (s.is_time) {
            out.time = t;
            out.zone_offset = zone;
        }
        return q;
    }
    }
    return nullptr;
}

// take_field for a value whose end was tried again: out of the way of the
// first walk, which is the one that matters for speed.
[[gnu::noinline]] void
take_field_again(const MatchStep &v, const char *p, const char *q, ParsedLine &out, AddressSources &addresses)
{
    take_field(v, p, q, out, addresses);
}

// Another end of the value of step s that starts at p, after the end q was
// tried and the rest of the line did not match: a text runs on to a later
// literal, a list is cut shorter. Null when there is none.
const char *
other_end(const MatchStep &s, FormatEscape escape, const char *literals, const char *p, const char *q,
          const char *end)
{
    switch (s.end) {
    case END_AT_LITERAL: return text_end(escape, s, literals, p, q + 1, end);
    case END_NUMBERS:
    case END_NUMBERS_THEN_BYTE: return shorter_list_end<number_item>(s, literals, p, q, end);
    case END_ADDRESS_LIST: return shorter_list_end<address_item>(s, literals, p, q, end);
    case END_ADDRESS: {
        const char *stop = address_item(p, end);
        return q < stop ? address_end(s, literals, q + 1, stop, end) : nullptr;
    }
    default: return nullptr;
    }
}

// What the matcher may spend on going back, in bytes of the line it looks
// at again: a few times the line, so that no line costs more than a small
// multiple of its length however many ends its values could take.
inline int64_t
backtrack_budget(const char *line, const char *end)
{
    return 8 * static_cast<int64_t>(end - line) + 256;
}

// The line along the format's steps.
bool
match_text(const LogFormat &f, const char *line, size_t length, ParsedLine &out, FormatMismatch &miss)
{
    const char *end = line + log_line_text_length(line, length);
    set_absent_fields(out);
    AddressSources addresses;
    const char *literals = f.literals.data();
    const MatchStep *steps = f.steps.data();
    const size_t n = f.steps.size();
    const FormatEscape escape = f.escape;
    miss.variable = 0;
    // Each value's end is found with the literal after it, so only the
    // first literal is left to look at here, and once the last value has
    // been found the line has been matched to its end.
    if (!literal_at(line, end, literals, steps[0].before_size))
        return false;
    // Where each value ended, to go back to a value that can end elsewhere:
    // on the stack for the usual formats, for long ones in a vector that
    // each thread keeps.
    const char *few_ends[32];
    const char **ends = few_ends;
    if (n > 32) {
        thread_local std::vector<const char *> many_ends;
        many_ends.resize(n);
        ends = many_ends.data();
    }
    int64_t budget = -1;  // set at the first failure
    const char *p = line + steps[0].before_size;
    size_t k = 0;
    while (k < n) {
        const MatchStep &s = steps[k];
        const char *q = first_end(s, escape, literals, p, end, out);
        if (q != nullptr) {
            if (s.fills)
                take_field(s, p, q, out, addresses);
            ends[k] = q;
            // The literal after the value has been matched with it.
            p = q + s.next_size;
            k++;
            continue;
        }
        // The rest does not match from here: the latest value that can end
        // elsewhere ends at its next end, and the line is matched on from
        // there. The variable named is the one of the first failure.
        if (budget < 0) {
            miss.variable = k;
            budget = backtrack_budget(line, end);
        }
        for (;;) {
            if (k == 0)
                return false;
            k--;
            const MatchStep &c = steps[k];
            if (!c.can_choose)
                continue;
            const char *from = k == 0 ? line + steps[0].before_size : ends[k - 1] + steps[k - 1].next_size;
            const char *other = other_end(c, escape, literals, from, ends[k], end);
            // A text looks for its next end after the one it had and the
            // walk goes on after that, each over bytes the other does not
            // look at; a list looks at its items again.
            budget -= (end - from) + (c.end == END_AT_LITERAL ? 0 : ends[k] - from) + 32;
            if (budget < 0)
                return false;
            if (other == nullptr)
                continue;
            if (c.fills)
                take_field_again(c, from, other, out, addresses);
            ends[k] = other;
            p = other + c.next_size;
            k++;
            break;
        }
    }
    if (f.address >= 0)
        take_entry_address(addresses, out);
    if (f.method >= 0) {
        finish_method_and_uri(out);
    } else if (f.uri >= 0) {
        // A URI alone: the method stays "-".
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, out.url_path,
                       out.url_path + out.url_path_length);
    }
    return true;
}

}  // namespace

bool
match_log_format(const LogFormat &f, const char *line, size_t length, ParsedLine &out, FormatMismatch &miss)
{
    // A JSON line as its format writes it is matched as text, which is
    // quicker; one that does not fit (keys in another order, missing or
    // added) is read by its keys.
    if (f.reading != READ_TEXT && f.steps.empty())
        return match_by_reading(f, line, length, out, miss);
    if (match_text(f, line, length, out, miss))
        return true;
    return f.reading == READ_JSON && match_by_reading(f, line, length, out, miss);
}
