// A format is compiled once into its variables, each with the literal text
// before it; a line is then matched with one cursor, left to right. A text
// value runs to the next literal (found 16 bytes at a time), a number, a list
// or a time runs as far as its shape allows, so a format that lacks a field
// cannot match a line by letting one value swallow the rest. The matcher
// copies nothing: the fields point into the line, as the built-in parser's do.
#include "input/format/log_format.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/store/civil_date.h"
#include "input/format/line_parser.h"
#include "input/format/line_reading.h"
#include "input/store/log_entry.h"
#include "input/store/terminal_text.h"

namespace {

struct KnownVariable {
    const char *name;
    ValueShape shape;
    FieldRole role;
    int rank;  // among the variables of one role, the lower is taken
};

// The variables the entry is made of, and those whose values nginx writes as
// numbers or lists, which match only that shape. Every other variable is a
// text that runs to the next literal.
const KnownVariable KNOWN_VARIABLES[] = {
    {"remote_addr", SHAPE_TEXT, ROLE_ADDRESS, 0},
    {"realip_remote_addr", SHAPE_TEXT, ROLE_ADDRESS, 1},
    {"http_x_real_ip", SHAPE_TEXT, ROLE_ADDRESS, 2},
    {"http_x_forwarded_for", SHAPE_ADDRESS_LIST, ROLE_ADDRESS, 3},
    {"proxy_add_x_forwarded_for", SHAPE_ADDRESS_LIST, ROLE_NONE, 0},
    {"upstream_addr", SHAPE_ADDRESS_LIST, ROLE_NONE, 0},
    {"time_local", SHAPE_TIME_LOCAL, ROLE_TIME, 0},
    {"time_iso8601", SHAPE_TIME_ISO8601, ROLE_TIME, 1},
    {"msec", SHAPE_MSEC, ROLE_TIME, 2},
    {"request", SHAPE_TEXT, ROLE_REQUEST, 0},
    {"request_method", SHAPE_TEXT, ROLE_METHOD, 0},
    {"request_uri", SHAPE_TEXT, ROLE_URI, 0},
    {"status", SHAPE_NUMBERS, ROLE_STATUS, 0},
    {"body_bytes_sent", SHAPE_NUMBERS, ROLE_BYTES, 0},
    {"bytes_sent", SHAPE_NUMBERS, ROLE_BYTES, 1},
    {"http_referer", SHAPE_TEXT, ROLE_REFERRER, 0},
    {"http_user_agent", SHAPE_TEXT, ROLE_USER_AGENT, 0},
    {"request_length", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"request_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_status", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_response_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_connect_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_header_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_queue_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_response_length", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_bytes_sent", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_bytes_received", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"remote_port", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"server_port", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"connection", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"connection_requests", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"pid", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"gzip_ratio", SHAPE_NUMBERS, ROLE_NONE, 0},
};

const char PRESET_COMBINED[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\"";
const char PRESET_MAIN[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\" \"$http_x_forwarded_for\"";
// The default of the Kubernetes ingress-nginx controller.
const char PRESET_UPSTREAMINFO[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\" $request_length $request_time [$proxy_upstream_name] [$proxy_alternative_upstream_name] "
    "$upstream_addr $upstream_response_length $upstream_response_time $upstream_status $req_id";

struct Preset {
    const char *name, *text;
};
// In the order the help and the messages list them.
const Preset PRESETS[] = {{"combined", PRESET_COMBINED}, {"main", PRESET_MAIN}, {"upstreaminfo", PRESET_UPSTREAMINFO}};

bool
is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

int32_t
read_number(const char *p, const char *end)
{
    // Nine digits cannot pass the limit, so only a longer number is watched.
    const char *sure = end - p > 9 ? p + 9 : end;
    int64_t value = 0;
    for (; p < sure && is_digit(*p); p++)
        value = value * 10 + (*p - '0');
    for (; p < end && is_digit(*p); p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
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

// Two digits at p as a number, or -1 if either is no digit.
inline int
two_digits(const char *p)
{
    unsigned a = static_cast<unsigned char>(p[0]) - '0', b = static_cast<unsigned char>(p[1]) - '0';
    return a > 9 || b > 9 ? -1 : static_cast<int>(a * 10 + b);
}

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

const char DASH[] = "-";

// The request text [p, end) read as the built-in parser reads the quoted
// request, the value's end standing for the closing quote: a request of one
// word runs into that quote there, and so is no method. A quote inside the
// value (escape=json or none) belongs to it.
void
take_request(const char *p, const char *end, ParsedLine &out)
{
    const char *token_end = find_byte_near(p, end, ' ');
    size_t token_len = static_cast<size_t>(token_end - p);
    if (token_end < end && token_len <= 49 && is_plausible_method(p, token_len)) {
        set_field_text(out.method, out.method_length, METHOD_WIDTH, p, token_end);
        const char *q = skip_blanks(token_end, end);
        set_field_text(out.url_path, out.url_path_length, URL_PATH_WIDTH, q, find_byte_near(q, end, ' '));
        return;
    }
    set_atypical_method(out);
    set_field_text(out.url_path, out.url_path_length, URL_PATH_WIDTH, p, end);
}

// Whether a '"' at q is escaped: with escape=json, by an odd number of
// backslashes before it (back to from).
bool
escaped_quote(const char *from, const char *q)
{
    size_t backslashes = 0;
    while (q > from && q[-1] == '\\') {
        backslashes++;
        q--;
    }
    return backslashes % 2 == 1;
}

// Whether [p, end) holds a '"' that nginx would not have written raw.
bool
has_raw_quote(FormatEscape escape, const char *p, const char *end)
{
    if (escape == ESCAPE_NONE)
        return false;
    for (const char *q = find_byte_near(p, end, '"'); q < end; q = find_byte_near(q + 1, end, '"')) {
        if (escape == ESCAPE_DEFAULT || !escaped_quote(p, q))
            return true;
    }
    return false;
}

// Where a text value that starts at p ends: at the next literal, whose first
// byte, with escape=json, is no escaped quote. Null when it never comes, or
// when a quote that nginx would not have written raw comes before it: a
// quote that is neither escaped nor the literal's start belongs to no value,
// unless the format logs without escapes. The literal and the quotes are
// looked for in one pass, and backslashes are counted only at a quote.
const char *
text_end(FormatEscape escape, const MatchStep &s, const char *literals, const char *p, const char *end)
{
    char first = literals[s.next_at];
    bool quotes = escape != ESCAPE_NONE;
    char also = quotes ? '"' : first;
    const char *q = p;
    for (;;) {
        q = first == also ? find_byte_near(q, end, first) : find_either(q, end, first, also);
        if (q == end)
            return nullptr;
        if (quotes && *q == '"') {
            if (escape == ESCAPE_DEFAULT || !escaped_quote(p, q))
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

// The value [p, q) of a line that ends at end.
void
take_field(const MatchStep &v, const char *p, const char *q, const char *end, ParsedLine &out)
{
    switch (v.role) {
    case ROLE_ADDRESS: {
        // Looked for up to the line's end, where whole blocks are left for
        // the search, and cut back to the value.
        const char *stop = v.forwarded_list ? address_item(p, end) : find_byte_near(p, end, ' ');
        if (stop == nullptr)
            stop = p;
        set_field_text(out.ip_address, out.ip_address_length, IP_ADDRESS_WIDTH, p, stop < q ? stop : q);
        break;
    }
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
    case ROLE_REFERRER: set_field_text(out.referrer, out.referrer_length, REFERRER_WIDTH, p, q); break;
    case ROLE_USER_AGENT: set_field_text(out.user_agent, out.user_agent_length, USER_AGENT_WIDTH, p, q); break;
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
        if (out.method_length > METHOD_WIDTH - 1)
            out.method_length = METHOD_WIDTH - 1;
        set_field_text(out.url_path, out.url_path_length, URL_PATH_WIDTH, uri, find_byte(uri, uri_end, ' '));
    } else {
        set_atypical_method(out);
        set_field_text(out.url_path, out.url_path_length, URL_PATH_WIDTH, uri, uri_end);
    }
}

std::string
join_lacking(const std::vector<std::string> &parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0)
            text += i + 1 == parts.size() ? " und " : ", ";
        text += parts[i];
    }
    return text;
}


bool
is_bare_word(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!is_name_char(c) && c != '-' && c != '.')
            return false;
    return true;
}

}  // namespace

bool
parse_format_escape(const std::string &word, FormatEscape &escape)
{
    if (word == "default")
        escape = ESCAPE_DEFAULT;
    else if (word == "json")
        escape = ESCAPE_JSON;
    else if (word == "none")
        escape = ESCAPE_NONE;
    else
        return false;
    return true;
}

bool
compile_log_format(const std::string &name, const std::string &escape, const std::string &text, LogFormat &out,
                   std::string &error_message)
{
    LogFormat f;
    f.name = name;
    if (!parse_format_escape(escape, f.escape)) {
        error_message = "unbekanntes escape=" + escape + " (erlaubt: default, json, none)";
        return false;
    }
    std::string literal;
    std::vector<int> rank_of;  // of each variable, among those of its role
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            literal += text[i++];
            continue;
        }
        size_t at = i++;
        std::string var;
        if (i < text.size() && text[i] == '{') {
            size_t close = text.find('}', i + 1);
            var = close == std::string::npos ? std::string() : text.substr(i + 1, close - i - 1);
            bool valid = !var.empty();
            for (char c : var)
                valid = valid && is_name_char(c);
            if (!valid) {
                error_message = "ungültige Variable \"${\" an Stelle " + std::to_string(at + 1);
                return false;
            }
            i = close + 1;
        } else {
            while (i < text.size() && is_name_char(text[i]))
                var += text[i++];
            if (var.empty()) {
                error_message = "ungültiger Variablenname nach \"$\" an Stelle " + std::to_string(at + 1);
                return false;
            }
        }
        FormatVariable v;
        v.name = var;
        v.literal = literal;
        literal.clear();
        int rank = 0;
        for (const KnownVariable &k : KNOWN_VARIABLES) {
            if (var == k.name) {
                v.shape = k.shape;
                v.role = k.role;
                v.forwarded_list = var == "http_x_forwarded_for";
                rank = k.rank;
                break;
            }
        }
        f.variables.push_back(v);
        rank_of.push_back(rank);
    }
    f.tail = literal;

    // Of several variables for one field the first of its kind in rank wins.
    int ranks[ROLE_USER_AGENT + 1];
    for (int &r : ranks)
        r = 1 << 30;
    for (size_t k = 0; k < f.variables.size(); k++) {
        const FormatVariable &v = f.variables[k];
        if (v.role == ROLE_NONE)
            continue;
        int rank = rank_of[k];
        if (rank >= ranks[v.role])
            continue;
        ranks[v.role] = rank;
        int index = static_cast<int>(k);
        switch (v.role) {
        case ROLE_ADDRESS: f.address = index; break;
        case ROLE_TIME: f.time = index; break;
        case ROLE_REQUEST: f.request = index; break;
        case ROLE_METHOD: f.method = index; break;
        case ROLE_URI: f.uri = index; break;
        case ROLE_STATUS: f.status = index; break;
        case ROLE_BYTES: f.bytes = index; break;
        case ROLE_REFERRER: f.referrer = index; break;
        case ROLE_USER_AGENT: f.user_agent = index; break;
        case ROLE_NONE: break;
        }
    }
    std::vector<std::string> lacking;
    if (f.address < 0)
        lacking.push_back("die Adresse ($remote_addr)");
    if (f.time < 0)
        lacking.push_back("die Zeit ($time_local, $time_iso8601 oder $msec)");
    if (f.request < 0 && (f.method < 0 || f.uri < 0))
        lacking.push_back("die Anfrage ($request oder $request_method mit $request_uri)");
    if (f.status < 0)
        lacking.push_back("der Status ($status)");
    if (!lacking.empty()) {
        error_message = "es fehlt " + join_lacking(lacking);
        return false;
    }
    // With the whole request logged, the method and URI are read from it.
    if (f.request >= 0)
        f.method = f.uri = -1;
    for (int chosen : {f.address, f.request, f.method, f.uri, f.status, f.bytes, f.referrer, f.user_agent})
        if (chosen >= 0)
            f.variables[static_cast<size_t>(chosen)].fills = true;

    std::vector<uint32_t> literal_at_index;
    for (const FormatVariable &v : f.variables) {
        literal_at_index.push_back(static_cast<uint32_t>(f.literals.size()));
        f.literals += v.literal;
    }
    literal_at_index.push_back(static_cast<uint32_t>(f.literals.size()));
    f.literals += f.tail;
    size_t n = f.variables.size();
    for (size_t k = 0; k < n; k++) {
        const FormatVariable &v = f.variables[k];
        const std::string &next = k + 1 < n ? f.variables[k + 1].literal : f.tail;
        MatchStep s;
        s.shape = v.shape;
        s.role = v.role;
        s.fills = v.fills;
        s.forwarded_list = v.forwarded_list;
        s.is_time = static_cast<int>(k) == f.time;
        s.last = k + 1 == n;
        s.before_size = static_cast<uint32_t>(v.literal.size());
        s.next_at = literal_at_index[k + 1];
        s.next_size = static_cast<uint32_t>(next.size());
        for (size_t b = 0; b < next.size() && b < 8; b++) {
            s.next_word |= uint64_t{static_cast<unsigned char>(next[b])} << (8 * b);
            s.next_mask |= uint64_t{0xFF} << (8 * b);
        }
        s.next_first = next.empty() ? '\0' : next[0];
        if (v.shape == SHAPE_NUMBERS && next.size() == 1 && !s.last)
            s.end = END_NUMBERS_THEN_BYTE;
        else if (v.shape == SHAPE_NUMBERS)
            s.end = END_NUMBERS;
        else if (v.shape == SHAPE_ADDRESS_LIST)
            s.end = END_ADDRESS_LIST;
        else if (v.shape != SHAPE_TEXT)
            s.end = END_TIME;
        else if (s.last)
            s.end = END_AT_TAIL;
        else if (next.empty()) {
            // Another variable follows at once: the value ends where that
            // one's can begin, a number at its digit, a URI at its "/";
            // any other text leaves this one empty.
            const FormatVariable &after = f.variables[k + 1];
            if (after.shape != SHAPE_TEXT && after.shape != SHAPE_ADDRESS_LIST)
                s.end = END_BEFORE_NUMBER;
            else if (after.role == ROLE_URI || after.name == "uri")
                s.end = END_BEFORE_SLASH;
            else
                s.end = END_ADJACENT;
        } else if (next[0] == '"' && f.escape == ESCAPE_DEFAULT)
            s.end = END_AT_QUOTE;
        else
            s.end = END_AT_LITERAL;
        f.steps.push_back(s);
    }
    if (f.escape == ESCAPE_JSON)
        read_by_keys_when_object(f, text);
    out = std::move(f);
    return true;
}

const char *
preset_log_format_text(const std::string &name)
{
    for (const Preset &p : PRESETS)
        if (name == p.name)
            return p.text;
    return nullptr;
}

const std::vector<std::string> &
preset_log_format_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Preset &p : PRESETS)
            all.emplace_back(p.name);
        return all;
    }();
    return names;
}

bool
match_log_format(const LogFormat &f, const char *line, size_t length, ParsedLine &out, FormatMismatch &miss)
{
    // A JSON line as its format writes it is matched as text, which is
    // quicker; one that does not fit (keys in another order, missing or
    // added) is read by its keys.
    if (f.reading != READ_TEXT && f.steps.empty())
        return match_by_reading(f, line, length, out, miss);
    const char *end = line + log_line_text_length(line, length);
    out.ip_address = line;
    out.ip_address_length = 0;
    set_atypical_method(out);
    out.url_path = line;
    out.url_path_length = 0;
    out.referrer = DASH;
    out.referrer_length = 1;
    out.user_agent = DASH;
    out.user_agent_length = 1;
    out.status_code = 0;
    out.bytes_sent = 0;
    out.zone_offset = NO_ZONE_OFFSET;
    const char *p = line;
    const char *literals = f.literals.data();
    const MatchStep *step = f.steps.data();
    // A compiled format has at least the four variables it cannot lack.
    const MatchStep *stop = step + f.steps.size();
    const FormatEscape escape = f.escape;
    // Each value's end is found with the literal after it, so only the
    // first literal is left to look at here, and once the last value has
    // been found the line has been matched to its end.
    miss.variable = 0;
    if (!literal_at(p, end, literals, step->before_size))
        return f.reading == READ_JSON && match_by_reading(f, line, length, out, miss);
    p += step->before_size;
    for (; step != stop; step++) {
        const MatchStep &s = *step;
        const char *q = nullptr;
        switch (s.end) {
        case END_AT_LITERAL:
            // Holds no raw quote, by how its end was found.
            q = text_end(escape, s, literals, p, end);
            break;
        case END_AT_QUOTE:
            // Any raw quote ends the value, so the first one must begin
            // the literal.
            q = find_byte_near(p, end, '"');
            if (q == end || !next_literal_at(s, literals, q, end))
                q = nullptr;
            break;
        case END_AT_TAIL:
            if (static_cast<size_t>(end - p) >= s.next_size &&
                literal_at(end - s.next_size, end, literals + s.next_at, s.next_size) &&
                !has_raw_quote(escape, p, end - s.next_size))
                q = end - s.next_size;
            break;
        case END_BEFORE_NUMBER:
        case END_BEFORE_SLASH:
        case END_ADJACENT:
            q = s.end == END_BEFORE_NUMBER ? end_before_number(p, end)
                : s.end == END_BEFORE_SLASH ? find_byte(p, end, '/')
                                            : p;
            if (has_raw_quote(escape, p, q))
                q = nullptr;
            break;
        // A value of a shape must be followed by the next literal at once,
        // else it is the value that does not fit.
        case END_NUMBERS_THEN_BYTE:
            q = scan_list<number_item>(p, end);
            if (q != nullptr && (q == end || *q != s.next_first))
                q = nullptr;
            break;
        case END_NUMBERS:
            q = scan_list<number_item>(p, end);
            if (q != nullptr && (!next_literal_at(s, literals, q, end) || (s.last && q + s.next_size != end)))
                q = nullptr;
            break;
        case END_ADDRESS_LIST:
            q = scan_list<address_item>(p, end);
            if (q != nullptr && (!next_literal_at(s, literals, q, end) || (s.last && q + s.next_size != end)))
                q = nullptr;
            break;
        case END_TIME: {
            LogTime t;
            int16_t zone = NO_ZONE_OFFSET;
            q = s.shape == SHAPE_TIME_LOCAL     ? scan_time_local(p, end, t, zone)
                : s.shape == SHAPE_TIME_ISO8601 ? scan_time_iso8601(p, end, t, zone)
                                                : scan_msec(p, end, t, zone);
            if (q != nullptr && (!next_literal_at(s, literals, q, end) || (s.last && q + s.next_size != end)))
                q = nullptr;
            else if (q != nullptr && s.is_time) {
                out.time = t;
                out.zone_offset = zone;
            }
            break;
        }
        }
        if (q == nullptr) {
            miss.variable = static_cast<size_t>(step - f.steps.data());
            return f.reading == READ_JSON && match_by_reading(f, line, length, out, miss);
        }
        if (s.fills)
            take_field(s, p, q, end, out);
        // The literal after the value has been matched with it.
        p = q + s.next_size;
    }
    if (f.method >= 0)
        finish_method_and_uri(out);
    return true;
}

std::string
format_mismatch_text(const FormatList &formats, const char *line, size_t length)
{
    std::string text = "ERROR: Unerwartetes Log-Format. Der Logeintrag passt zu keinem der angegebenen Log-Formate.\n";
    for (const LogFormat &f : formats) {
        ParsedLine scratch;
        FormatMismatch miss;
        if (match_log_format(f, line, length, scratch, miss))
            continue;
        if (f.reading != READ_TEXT) {
            text += reading_mismatch_text(f, line, length);
            continue;
        }
        text += "Format " + shown_text(f.name) + ": ";
        text += "Der Fehler ist beim Prüfen von $" + f.variables[miss.variable].name + " aufgetreten.\n";
    }
    text += "Logeintrag: ";
    append_shown_line(text, line, length);
    text += '\n';
    return text;
}

bool
compile_named_format(const NamedConfFormat *conf, const std::string &name, const std::string &escape,
                     LogFormat &out, std::string &error)
{
    std::string why;
    if (conf != nullptr) {
        if (compile_log_format(conf->name, conf->escape, conf->text, out, why))
            return true;
        error = "ERROR: Log-Format " + shown_text(conf->name) + " (" + shown_text(conf->origin) + "): " + why + ".\n";
        return false;
    }
    if (name == JSON_FORMAT_NAME) {
        out = json_common_format();
        return true;
    }
    const char *preset = preset_log_format_text(name);
    if (preset == nullptr) {
        std::string known;
        for (const Preset &p : PRESETS)
            known += std::string(known.empty() ? "" : ", ") + p.name;
        error = "ERROR: Unbekanntes Log-Format '" + shown_text(name) + "'. Vordefiniert sind: " + known + ".\n";
        return false;
    }
    if (compile_log_format(name, escape, preset, out, why))
        return true;
    error = "ERROR: Log-Format " + shown_text(name) + ": " + why + ".\n";
    return false;
}

bool
resolve_log_format_args(const std::vector<std::string> &args,
                        const std::function<const NamedConfFormat *(const std::string &)> &conf_lookup,
                        FormatList &out, std::string &error)
{
    FormatList formats;
    for (const std::string &arg : args) {
        std::string escape = "default";
        std::string text = arg;
        if (text.compare(0, 7, "escape=") == 0) {
            size_t stop = 7;
            while (stop < text.size() && !is_space(text[stop]))
                stop++;
            escape = text.substr(7, stop - 7);
            while (stop < text.size() && is_space(text[stop]))
                stop++;
            text = text.substr(stop);
        }
        LogFormat f;
        std::string why;
        if (text.find('$') == std::string::npos && is_bare_word(text)) {
            if (!compile_named_format(conf_lookup ? conf_lookup(text) : nullptr, text, escape, f, error))
                return false;
        } else if (!compile_log_format(arg, escape, text, f, why)) {
            error = "ERROR: Log-Format '" + shown_text(arg) + "': " + why + ".\n";
            return false;
        }
        formats.push_back(std::move(f));
    }
    out = std::move(formats);
    return true;
}
