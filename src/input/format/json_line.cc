// A JSON line is parsed with simdjson's On-Demand API, which finds the
// structure of the line at once and reads values only where asked. Every
// value is walked, so that a line that is not JSON is refused, but only the
// raw text of a value is taken: fields point into the line as written, with
// its escapes, as the text reader of an escape=json format leaves them.
//
// For lines of some hundred bytes simdjson's set-up and walk cost more than
// the line's bytes do, so the layout of nearly every access log, one object
// of plain keys and scalar values, is first scanned by hand; any other line,
// and any fault, goes to simdjson. The tests and the fuzz target hold the
// scan to reading every line as simdjson does.
#include "input/format/json_line.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstring>
#include <vector>

#include "input/format/entry_fields.h"
#include "input/format/line_parser.h"
#include "input/store/civil_date.h"
#include "input/store/log_entry.h"

namespace ondemand = simdjson::ondemand;

namespace {

const char DASH[] = "-";

// Deeper objects than this are refused: no log nests so far, and the walk
// stays within a small stack.
constexpr int MAX_DEPTH = 32;

// A key of a format that the format does not name is read by its common
// name, below every key the format names.
constexpr int COMMON_AFTER_FORMAT = 1000;
// A common key inside a nested object counts below those outside it.
constexpr int RANK_PER_DEPTH = 100;

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// ---- reading a line ----

// A value a key gave for a field.
struct Candidate {
    JsonRole role;
    int rank;
    const char *p, *q;
};

constexpr int MAX_CANDIDATES = 24;

struct LineState {
    const JsonKeys *keys;
    const char *copy;  // the padded copy that simdjson reads
    const char *line;  // the line, whose bytes the copy's offsets name
    const char *end;   // of the copy's text
    Candidate found[MAX_CANDIDATES];
    int count = 0;
    // The best candidate of each role so far, or -1.
    int8_t best[JSON_ROLE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    void clear()
    {
        count = 0;
        memset(best, -1, sizeof best);
    }

    const char *in_line(const char *p) const { return line + (p - copy); }
};

const JsonKey *
format_key(const JsonLevel &level, const char *k, size_t n)
{
    for (const JsonKey &key : level.keys)
        if (key.name.size() == n && memcmp(key.name.data(), k, n) == 0)
            return &key;
    return nullptr;
}

void
add_candidate(LineState &st, JsonRole role, int rank, const char *p, const char *q)
{
    if (role == JSON_NONE || st.count == MAX_CANDIDATES)
        return;
    int8_t &b = st.best[role];
    if (b < 0 || rank < st.found[b].rank)
        b = static_cast<int8_t>(st.count);
    st.found[st.count++] = {role, rank, st.in_line(p), st.in_line(q)};
}

// The first occurrence of literal in [p, end), or null.
const char *
find_literal(const char *p, const char *end, const std::string &literal)
{
    if (literal.empty())
        return p;
    for (; static_cast<size_t>(end - p) >= literal.size(); p++) {
        p = static_cast<const char *>(memchr(p, literal[0], static_cast<size_t>(end - p)));
        if (p == nullptr || static_cast<size_t>(end - p) < literal.size())
            return nullptr;
        if (memcmp(p, literal.data(), literal.size()) == 0)
            return p;
    }
    return nullptr;
}

// The raw value [p, q) of a format's key, cut into its variables.
void
take_pieces(LineState &st, const JsonKey &key, const char *p, const char *q)
{
    size_t n = key.pieces.size();
    if (n == 0)
        return;
    if (n == 1 && key.pieces[0].literal.empty() && key.tail.empty()) {
        add_candidate(st, key.pieces[0].role, key.pieces[0].rank, p, q);
        return;
    }
    if (static_cast<size_t>(q - p) < key.tail.size() ||
        memcmp(q - key.tail.size(), key.tail.data(), key.tail.size()) != 0)
        return;
    const char *end = q - key.tail.size();
    const char *at = p;
    for (size_t i = 0; i < n; i++) {
        const JsonPiece &piece = key.pieces[i];
        if (static_cast<size_t>(end - at) < piece.literal.size() ||
            memcmp(at, piece.literal.data(), piece.literal.size()) != 0)
            return;
        at += piece.literal.size();
        const char *stop = end;
        if (i + 1 < n) {
            const JsonPiece &next = key.pieces[i + 1];
            if (!next.literal.empty()) {
                stop = find_literal(at, end, next.literal);
                if (stop == nullptr)
                    return;
            } else if (next.role == JSON_URI) {
                // "$host$request_uri": the URI begins at its "/".
                const void *slash = memchr(at, '/', static_cast<size_t>(end - at));
                stop = slash ? static_cast<const char *>(slash) : end;
            } else {
                stop = at;
            }
        }
        add_candidate(st, piece.role, piece.rank, at, stop);
        at = stop;
    }
}

// A string's raw text holds no control byte. Any escaped byte is taken:
// nginx writes only those JSON knows, but logs of other servers written as
// JSON carry "\xHH" escapes, and their values are kept as written anyway.
// The text lies in the padded copy, so 16 bytes may be looked at past q.
bool
is_valid_string_text(const char *p, const char *q)
{
#if defined(__SSE2__)
    const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xE0));
    for (; p < q; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        unsigned control = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(block, high_bits), _mm_setzero_si128())));
        if (q - p < 16)
            control &= (1u << (q - p)) - 1;
        if (control != 0)
            return false;
    }
    return true;
#else
    for (; p < q; p++)
        if (static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
#endif
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool
is_json_number(const char *p, const char *q)
{
    if (p < q && *p == '-')
        p++;
    if (p == q || !is_digit(*p))
        return false;
    if (*p == '0')
        p++;
    else
        while (p < q && is_digit(*p))
            p++;
    if (p < q && *p == '.') {
        if (++p == q || !is_digit(*p))
            return false;
        while (p < q && is_digit(*p))
            p++;
    }
    if (p < q && (*p == 'e' || *p == 'E')) {
        if (++p < q && (*p == '+' || *p == '-'))
            p++;
        if (p == q || !is_digit(*p))
            return false;
        while (p < q && is_digit(*p))
            p++;
    }
    return p == q;
}

bool
is_word(const char *p, const char *q, const char *word)
{
    size_t n = strlen(word);
    return static_cast<size_t>(q - p) == n && memcmp(p, word, n) == 0;
}

// The raw token of a scalar without the blanks simdjson leaves after it.
bool
scalar_token(ondemand::value &v, const char *&p, const char *&q)
{
    std::string_view token = v.raw_json_token();
    p = token.data();
    q = p + token.size();
    while (q > p && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\n' || q[-1] == '\r'))
        q--;
    return q > p;
}

// What a member's key means: the format's key, or the common name (with
// its rank) that the key has, and the level an object value is read with.
struct MemberKey {
    const JsonKey *key = nullptr;
    JsonRole common_role = JSON_NONE;
    int common_rank = 0;
    int child = -1;
};

MemberKey
member_key(const LineState &st, int level, const char *k, size_t n)
{
    const JsonKeys &keys = *st.keys;
    MemberKey m;
    const JsonKeyName *common = nullptr;
    if (keys.common) {
        common = find_common_json_key(k, n);
        m.child = 0;
    } else if (level >= 0 && (m.key = format_key(keys.levels[static_cast<size_t>(level)], k, n)) != nullptr) {
        m.child = m.key->child;
    } else if (level == 0) {
        // A key the format does not name, as after a reload.
        common = find_common_json_key(k, n);
    }
    if (common != nullptr) {
        m.common_role = common->role;
        m.common_rank = common->rank + (keys.common ? 0 : COMMON_AFTER_FORMAT);
    }
    return m;
}

// Takes the scalar value [p, q) (a string's text without its quotes) of a
// member at that depth.
void
take_scalar(LineState &st, const MemberKey &member, int depth, const char *p, const char *q)
{
    if (member.key != nullptr)
        take_pieces(st, *member.key, p, q);
    else if (member.common_role != JSON_NONE)
        add_candidate(st, member.common_role, member.common_rank + depth * RANK_PER_DEPTH, p, q);
}

bool walk_object(LineState &st, ondemand::object object, int level, int depth);

// Walks a value, and takes it for the field its key names. level is the
// level an object value is read with (-1: none).
bool
walk_value(LineState &st, ondemand::value v, const MemberKey &member, int depth)
{
    ondemand::json_type type;
    if (v.type().get(type))
        return false;
    const char *p = nullptr, *q = nullptr;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object inner;
        if (v.get_object().get(inner))
            return false;
        return walk_object(st, inner, member.child, depth + 1);
    }
    case ondemand::json_type::array: {
        ondemand::array items;
        if (v.get_array().get(items))
            return false;
        if (depth + 1 > MAX_DEPTH)
            return false;
        for (auto item : items) {
            ondemand::value element;
            if (std::move(item).get(element) || !walk_value(st, element, MemberKey(), depth + 1))
                return false;
        }
        return true;
    }
    case ondemand::json_type::string:
        if (!scalar_token(v, p, q) || q - p < 2 || *p != '"' || q[-1] != '"' || !is_valid_string_text(p + 1, q - 1))
            return false;
        p++;
        q--;
        break;
    case ondemand::json_type::number:
        if (!scalar_token(v, p, q) || !is_json_number(p, q))
            return false;
        break;
    case ondemand::json_type::boolean:
        return scalar_token(v, p, q) && (is_word(p, q, "true") || is_word(p, q, "false"));
    case ondemand::json_type::null:
        // null is no value: the field stays absent.
        return scalar_token(v, p, q) && is_word(p, q, "null");
    }
    take_scalar(st, member, depth, p, q);
    return true;
}

bool
walk_object(LineState &st, ondemand::object object, int level, int depth)
{
    if (depth > MAX_DEPTH)
        return false;
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field))
            return false;
        // The key's raw text runs to its closing quote, which stage 1 has
        // already found to be there.
        // Keys are short: a loop finds their end sooner than a call would.
        const char *k = reinterpret_cast<const char *>(field.key().raw());
        const char *e = k;
        while (e < st.end && (*e != '"' || quote_is_escaped(k, e)))
            e++;
        if (e == st.end)
            return false;
        if (!is_valid_string_text(k, e))
            return false;
        MemberKey meaning = member_key(st, level, k, static_cast<size_t>(e - k));
        if (!walk_value(st, field.value(), meaning, depth))
            return false;
    }
    return true;
}

// ---- the common line: one flat object ----

bool
is_json_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char *
skip_json_blanks(const char *p, const char *end)
{
    while (p < end && is_json_blank(*p))
        p++;
    return p;
}

// The closing quote of a string whose text begins at p, or null when a
// control byte comes first, escaped or not. A backslash takes the byte
// after it, as simdjson finds a string's end.
const char *
string_end(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xE0));
    while (end - p >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
            _mm_cmpeq_epi8(_mm_and_si128(block, high_bits), _mm_setzero_si128()));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (hits == 0) {
            p += 16;
            continue;
        }
        p += __builtin_ctz(hits);
        if (p >= end)
            return nullptr;
        if (*p == '"')
            return p;
        if (*p != '\\' || (p + 1 < end && static_cast<unsigned char>(p[1]) < 0x20))
            return nullptr;
        p += 2;
    }
#endif
    while (p < end) {
        if (*p == '"')
            return p;
        if (static_cast<unsigned char>(*p) < 0x20 ||
            (*p == '\\' && p + 1 < end && static_cast<unsigned char>(p[1]) < 0x20))
            return nullptr;
        p += *p == '\\' ? 2 : 1;
    }
    return nullptr;
}

// Reads a line that is one object of plain keys and scalar values, the
// layout of nearly every JSON access log, without the general parser: true
// when the whole line was read so. Anything else (a nested value, a key
// with an escape or a byte above 127, a fault) gives false, with nothing
// taken, and the line is left to simdjson, which reads it as this would.
bool
read_flat_object(LineState &st, const char *p, const char *end)
{
    p = skip_json_blanks(p, end);
    if (p == end || *p != '{')
        return false;
    p = skip_json_blanks(p + 1, end);
    if (p < end && *p == '}')
        return skip_json_blanks(p + 1, end) == end;
    for (;;) {
        if (p == end || *p != '"')
            return false;
        const char *k = ++p;
        while (p < end && *p != '"') {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return false;
            p++;
        }
        if (p == end)
            return false;
        MemberKey meaning = member_key(st, 0, k, static_cast<size_t>(p - k));
        p = skip_json_blanks(p + 1, end);
        if (p == end || *p != ':')
            return false;
        p = skip_json_blanks(p + 1, end);
        if (p == end)
            return false;
        if (*p == '"') {
            const char *v = p + 1;
            p = string_end(v, end);
            if (p == nullptr)
                return false;
            take_scalar(st, meaning, 0, v, p);
            p++;
        } else {
            const char *v = p;
            while (p < end && *p != ',' && *p != '}' && !is_json_blank(*p))
                p++;
            if (is_json_number(v, p))
                take_scalar(st, meaning, 0, v, p);
            else if (!is_word(v, p, "true") && !is_word(v, p, "false") && !is_word(v, p, "null"))
                return false;
        }
        p = skip_json_blanks(p, end);
        if (p == end)
            return false;
        if (*p == '}')
            return skip_json_blanks(p + 1, end) == end;
        if (*p != ',')
            return false;
        p = skip_json_blanks(p + 1, end);
    }
}

// ---- the values as fields ----

int
month_of(const char *p)
{
    static const char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; m++)
        if (memcmp(p, names + 3 * m, 3) == 0)
            return m + 1;
    return 0;
}

// n digits at p as a number, or -1.
int
digits(const char *p, int n)
{
    int value = 0;
    for (int i = 0; i < n; i++) {
        if (!is_digit(p[i]))
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// 31/Aug/2025:00:11:42 +0000
bool
time_local_of(const char *p, const char *q, LogTime &t, int16_t &zone)
{
    if (q - p != 26 || p[2] != '/' || p[6] != '/' || p[11] != ':' || p[14] != ':' || p[17] != ':' || p[20] != ' ' ||
        (p[21] != '+' && p[21] != '-'))
        return false;
    t.month = month_of(p + 3);
    t.day = digits(p, 2);
    t.year = digits(p + 7, 4);
    t.hour = digits(p + 12, 2);
    t.minute = digits(p + 15, 2);
    t.second = digits(p + 18, 2);
    int zh = digits(p + 22, 2), zm = digits(p + 24, 2);
    if (t.month == 0 || (t.day | t.year | t.hour | t.minute | t.second | zh | zm) < 0)
        return false;
    zone = zone_offset_of(p[21], zh, zm);
    return true;
}

// 2025-08-31T00:11:42, a fraction of a second, and "Z", +HH:MM, +HHMM or
// no zone; a blank may stand for the "T".
bool
time_iso8601_of(const char *p, const char *q, LogTime &t, int16_t &zone)
{
    if (q - p < 19 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' || p[16] != ':')
        return false;
    t.year = digits(p, 4);
    t.month = digits(p + 5, 2);
    t.day = digits(p + 8, 2);
    t.hour = digits(p + 11, 2);
    t.minute = digits(p + 14, 2);
    t.second = digits(p + 17, 2);
    if ((t.year | t.month | t.day | t.hour | t.minute | t.second) < 0)
        return false;
    const char *r = p + 19;
    if (r < q && (*r == '.' || *r == ',')) {
        r++;
        while (r < q && is_digit(*r))
            r++;
    }
    zone = NO_ZONE_OFFSET;
    if (r == q)
        return true;
    if (*r == 'Z')
        return zone = 0, r + 1 == q;
    if (*r != '+' && *r != '-')
        return false;
    int zh = q - r >= 3 ? digits(r + 1, 2) : -1, zm = -1;
    if (q - r == 6 && r[3] == ':')
        zm = digits(r + 4, 2);
    else if (q - r == 5)
        zm = digits(r + 3, 2);
    if (zh < 0 || zm < 0)
        return false;
    zone = zone_offset_of(*r, zh, zm);
    return true;
}

// Seconds since the epoch, with a fraction; 12 to 14 digits are
// milliseconds. As UTC.
bool
epoch_time_of(const char *p, const char *q, LogTime &t, int16_t &zone)
{
    const char *r = p;
    int64_t value = 0;
    while (r < q && is_digit(*r)) {
        if (r - p >= 14)
            return false;
        value = value * 10 + (*r - '0');
        r++;
    }
    if (r == p)
        return false;
    if (r - p >= 12)
        value /= 1000;
    if (r < q && *r == '.') {
        r++;
        while (r < q && is_digit(*r))
            r++;
    }
    if (r != q)
        return false;
    int64_t rest = value % 86400;
    t.hour = static_cast<int32_t>(rest / 3600);
    t.minute = static_cast<int32_t>(rest / 60 % 60);
    t.second = static_cast<int32_t>(rest % 60);
    set_civil_date(value / 86400, t);
    zone = 0;
    return true;
}

bool
time_of(const char *p, const char *q, LogTime &t, int16_t &zone)
{
    return time_local_of(p, q, t, zone) || time_iso8601_of(p, q, t, zone) || epoch_time_of(p, q, t, zone);
}

int32_t
number_of(const char *p, const char *q)
{
    int64_t value = 0;
    for (; p < q && is_digit(*p); p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The best candidate of a role, or null.
const Candidate *
best_of(const LineState &st, JsonRole role)
{
    return st.best[role] < 0 ? nullptr : &st.found[st.best[role]];
}

// The address: the sources in rank order, a forwarded-for list only when
// its first item is an address, any other when it is not empty and no "-".
void
take_address(const LineState &st, ParsedLine &out)
{
    bool used[MAX_CANDIDATES] = {};
    for (;;) {
        int best = -1;
        for (int i = 0; i < st.count; i++) {
            const Candidate &c = st.found[i];
            if (!used[i] && (c.role == JSON_ADDRESS || c.role == JSON_FORWARDED) &&
                (best < 0 || c.rank < st.found[best].rank))
                best = i;
        }
        if (best < 0)
            return;
        used[best] = true;
        const Candidate &c = st.found[best];
        const char *p = c.p, *q = c.q;
        if (c.role == JSON_FORWARDED ? address_in_header(c.p, static_cast<size_t>(c.q - c.p), p, q)
                                     : q > p && !(q - p == 1 && *p == '-')) {
            set_field_text(out, CUT_IP_ADDRESS, out.ip_address, out.ip_address_length, IP_ADDRESS_WIDTH, p, q);
            return;
        }
    }
}

// The time: the sources in rank order, the first that reads as one.
bool
take_time(const LineState &st, ParsedLine &out)
{
    bool used[MAX_CANDIDATES] = {};
    for (;;) {
        int best = -1;
        for (int i = 0; i < st.count; i++)
            if (!used[i] && st.found[i].role == JSON_TIME && (best < 0 || st.found[i].rank < st.found[best].rank))
                best = i;
        if (best < 0)
            return false;
        used[best] = true;
        if (time_of(st.found[best].p, st.found[best].q, out.time, out.zone_offset))
            return true;
    }
}

const char *
find_blank(const char *p, const char *q)
{
    const void *hit = memchr(p, ' ', static_cast<size_t>(q - p));
    return hit ? static_cast<const char *>(hit) : q;
}

// The request text read as the built-in parser reads the quoted request.
void
take_request(const char *p, const char *q, ParsedLine &out)
{
    const char *token_end = find_blank(p, q);
    size_t token_len = static_cast<size_t>(token_end - p);
    if (token_end < q && token_len <= 49 && is_plausible_method(p, token_len)) {
        set_field_text(out, CUT_METHOD, out.method, out.method_length, METHOD_WIDTH, p, token_end);
        const char *r = skip_blanks(token_end, q);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, r, find_blank(r, q));
        return;
    }
    set_atypical_method(out);
    set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, q);
}

// A URI that begins with the logged host, as "$host$request_uri" writes
// it, without the host.
void
strip_host(const Candidate *host, const char *&p, const char *q)
{
    if (host == nullptr || host->q == host->p || *p == '/')
        return;
    size_t n = static_cast<size_t>(host->q - host->p);
    if (static_cast<size_t>(q - p) > n && memcmp(p, host->p, n) == 0 && p[n] == '/')
        p += n;
}

void
take_method_and_uri(const LineState &st, ParsedLine &out)
{
    const Candidate *request = best_of(st, JSON_REQUEST);
    if (request != nullptr) {
        take_request(request->p, request->q, out);
        return;
    }
    const Candidate *method = best_of(st, JSON_METHOD);
    const Candidate *uri = best_of(st, JSON_URI);
    if (uri == nullptr) {
        out.url_path = DASH;
        out.url_path_length = 1;
        if (method != nullptr && is_plausible_method(method->p, static_cast<size_t>(method->q - method->p)))
            set_field_text(out, CUT_METHOD, out.method, out.method_length, METHOD_WIDTH, method->p, method->q);
        return;
    }
    const char *p = uri->p;
    strip_host(best_of(st, JSON_HOST), p, uri->q);
    if (method == nullptr) {
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, uri->q);
    } else if (is_plausible_method(method->p, static_cast<size_t>(method->q - method->p))) {
        set_field_text(out, CUT_METHOD, out.method, out.method_length, METHOD_WIDTH, method->p, method->q);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, find_blank(p, uri->q));
    } else {
        set_atypical_method(out);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, uri->q);
    }
}

// The fields of a line whose values are gathered; absent ones take what
// the built-in parser gives a field it does not find: "-" or 0.
bool
finish_fields(const LineState &st, ParsedLine &out)
{
    set_absent_fields(out);
    out.time = LogTime{0, 0, 0, 0, 0, 0};
    if (!take_time(st, out))
        return false;
    take_address(st, out);
    take_method_and_uri(st, out);
    if (const Candidate *c = best_of(st, JSON_STATUS))
        out.status_code = number_of(c->p, c->q);
    if (const Candidate *c = best_of(st, JSON_BYTES))
        out.bytes_sent = number_of(c->p, c->q);
    if (const Candidate *c = best_of(st, JSON_REFERRER))
        set_field_text(out, CUT_REFERRER, out.referrer, out.referrer_length, REFERRER_WIDTH, c->p, c->q);
    if (const Candidate *c = best_of(st, JSON_USER_AGENT))
        set_field_text(out, CUT_USER_AGENT, out.user_agent, out.user_agent_length, USER_AGENT_WIDTH, c->p, c->q);
    return true;
}

// The line as simdjson reads it: a copy with the padding it may read past
// the end. Bytes that are no UTF-8 (nginx writes a client's bytes as they
// came) are read as "?" in a second try; the fields still take the line's
// own bytes.
struct ThreadReader {
    ondemand::parser parser;
    std::vector<char> copy;
};

JsonLineResult
walk_line(ThreadReader &r, LineState &st, size_t n)
{
    ondemand::document doc;
    if (r.parser.iterate(r.copy.data(), n, r.copy.size()).get(doc))
        return JSON_LINE_INVALID;
    ondemand::object object;
    if (doc.get_object().get(object) || !walk_object(st, object, 0, 0))
        return JSON_LINE_INVALID;
    // Nothing may follow the object.
    const char *after = nullptr;
    if (doc.current_location().get(after) != simdjson::OUT_OF_BOUNDS)
        return JSON_LINE_INVALID;
    return JSON_LINE_OK;
}

JsonLineResult
read_line(const JsonKeys &keys, const char *line, size_t length, ParsedLine &out, bool flat_first)
{
    size_t n = log_line_text_length(line, length);
    if (is_blank_line(line, n))
        return JSON_LINE_BLANK;
    LineState st;
    st.keys = &keys;
    st.line = line;
    // The scan reads the line itself; simdjson a copy with its padding.
    st.copy = line;
    st.end = line + n;
    if (flat_first && read_flat_object(st, line, st.end))
        return finish_fields(st, out) ? JSON_LINE_OK : JSON_LINE_NO_TIME;
    st.clear();
    thread_local ThreadReader reader;
    if (reader.copy.size() < n + simdjson::SIMDJSON_PADDING)
        reader.copy.resize(n + simdjson::SIMDJSON_PADDING);
    memcpy(reader.copy.data(), line, n);
    st.copy = reader.copy.data();
    st.end = st.copy + n;
    JsonLineResult result = walk_line(reader, st, n);
    if (result != JSON_LINE_OK) {
        bool high = false;
        for (size_t i = 0; i < n; i++) {
            if (static_cast<unsigned char>(reader.copy[i]) >= 0x80) {
                reader.copy[i] = '?';
                high = true;
            }
        }
        if (!high)
            return result;
        st.clear();
        result = walk_line(reader, st, n);
        if (result != JSON_LINE_OK)
            return result;
    }
    return finish_fields(st, out) ? JSON_LINE_OK : JSON_LINE_NO_TIME;
}

}  // namespace

bool
is_blank_line(const char *line, size_t length)
{
    for (size_t i = 0; i < length && line[i] != '\0'; i++)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
            return false;
    return true;
}

JsonLineResult
read_json_line(const JsonKeys &keys, const char *line, size_t length, ParsedLine &out)
{
    return read_line(keys, line, length, out, true);
}

JsonLineResult
read_json_line_by_parser(const JsonKeys &keys, const char *line, size_t length, ParsedLine &out)
{
    return read_line(keys, line, length, out, false);
}

const char *
json_refusal_text(JsonLineResult result)
{
    switch (result) {
    case JSON_LINE_INVALID: return "kein gültiges JSON-Objekt";
    case JSON_LINE_NO_TIME: return "keine lesbare Zeit (Schlüssel wie time, timestamp, time_iso8601, msec)";
    case JSON_LINE_OK:
    case JSON_LINE_BLANK: break;
    }
    return "";
}
