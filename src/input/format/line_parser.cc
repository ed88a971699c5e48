// The parser walks one line once, left to right, with a single cursor, and
// notes where each field lies in the line: it copies nothing and touches no
// shared state, so lines are parsed on many threads at once. The store copies
// the fields out afterwards.
#include "input/format/line_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "input/store/entry_block.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"

namespace {

const char *
find_space_or_quote(const char *p, const char *end)
{
    while (p < end && *p != ' ' && *p != '"')
        p++;
    return p;
}

// Advances to the closing quote (or the end) and steps over it.
const char *
close_quote(const char *p, const char *end)
{
    p = find_byte(p, end, '"');
    return p < end ? p + 1 : p;
}

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The zone offset in [p, close): exactly a blank, a sign and four digits with
// hours 00-23 and minutes 00-59, else none.
int16_t
read_zone_offset(const char *p, const char *close)
{
    if (close - p != 6 || p[0] != ' ' || (p[1] != '+' && p[1] != '-'))
        return NO_ZONE_OFFSET;
    for (int i = 2; i < 6; i++)
        if (!is_digit(p[i]))
            return NO_ZONE_OFFSET;
    return zone_offset_of(p[1], (p[2] - '0') * 10 + (p[3] - '0'), (p[4] - '0') * 10 + (p[5] - '0'));
}

// Steps 4.1 to 4.4: the bracketed time. p stands just after the "[".
const char *
parse_time(const char *p, const char *end, LogTime &t, int16_t &zone)
{
    t.day = read_number(p, end);
    if (p < end && *p == '/')
        p++;
    char month[4];
    size_t n = 0;
    while (n < 3 && p < end && *p != '/')
        month[n++] = *p++;
    month[n] = '\0';
    t.month = month_name_to_number(month);
    if (p < end && *p == '/')
        p++;
    t.year = read_number(p, end);
    if (p < end && *p == ':')
        p++;
    t.hour = read_number(p, end);
    if (p < end && *p == ':')
        p++;
    t.minute = read_number(p, end);
    // An offset counts only after a whole time: a cut-short one (no seconds)
    // gives no offset.
    bool has_seconds = p + 1 < end && *p == ':' && is_digit(p[1]);
    if (p < end && *p == ':')
        p++;
    t.second = read_number(p, end);
    const char *close = find_byte(p, end, ']');
    zone = (has_seconds && close < end) ? read_zone_offset(p, close) : NO_ZONE_OFFSET;
    return close < end ? close + 1 : close;
}

// Steps 5 and 6: the quoted request. p stands on the opening quote.
const char *
parse_request(const char *p, const char *end, ParsedLine &out)
{
    p++;
    const char *token_end = find_byte(p, end, ' ');
    size_t token_len = static_cast<size_t>(token_end - p);
    // The scratch copy of the token holds at most 49 characters; anything
    // longer is no method either way.
    if (token_len <= 49 && is_plausible_method(p, token_len)) {
        set_field_text(out, CUT_METHOD, out.method, out.method_length, METHOD_WIDTH, p, token_end);
        p = skip_blanks(token_end, end);
        const char *url_end = find_space_or_quote(p, end);
        set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, url_end);
        return close_quote(url_end, end);
    }
    set_atypical_method(out);
    const char *request_end = find_byte(p, end, '"');
    set_field_text(out, CUT_URL_PATH, out.url_path, out.url_path_length, URL_PATH_WIDTH, p, request_end);
    return request_end < end ? request_end + 1 : request_end;
}

}  // namespace

bool
is_plausible_method(const char *token, size_t len)
{
    if (len == 0 || len > 10)
        return false;
    for (size_t i = 0; i < len; i++) {
        char c = token[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

size_t
log_line_text_length(const char *line, size_t length)
{
    const void *nul = memchr(line, '\0', length);
    if (nul != nullptr)
        length = static_cast<size_t>(static_cast<const char *>(nul) - line);
    if (length > 0 && line[length - 1] == '\n')
        length--;
    if (length > 0 && line[length - 1] == '\r')
        length--;
    return length;
}

ParseResult
parse_log_fields(const char *line, size_t length, ParsedLine &out)
{
    const char *end = line + log_line_text_length(line, length);
    out.cut = 0;

    const char *p = skip_blanks(line, end);
    set_field_text(out, CUT_IP_ADDRESS, out.ip_address, out.ip_address_length, IP_ADDRESS_WIDTH, p,
                   find_byte(p, end, ' '));
    for (int skipped = 0; skipped < 3; skipped++)
        p = skip_blanks(find_byte(p, end, ' '), end);

    if (p >= end || *p != '[')
        return PARSE_NO_TIMESTAMP;
    p = parse_time(p + 1, end, out.time, out.zone_offset);

    p = skip_blanks(p, end);
    if (p >= end || *p != '"')
        return PARSE_NO_METHOD;
    p = parse_request(p, end, out);

    p = skip_blanks(p, end);
    out.status_code = read_number(p, end);
    p = skip_blanks(p, end);
    out.bytes_sent = read_number(p, end);
    p = skip_blanks(p, end);

    if (p >= end || *p != '"')
        return PARSE_NO_REFERRER;
    p++;
    const char *referrer_end = find_byte(p, end, '"');
    set_field_text(out, CUT_REFERRER, out.referrer, out.referrer_length, REFERRER_WIDTH, p, referrer_end);
    p = referrer_end < end ? referrer_end + 1 : referrer_end;

    p = skip_blanks(p, end);
    if (p >= end || *p != '"')
        return PARSE_NO_USER_AGENT;
    p++;
    set_field_text(out, CUT_USER_AGENT, out.user_agent, out.user_agent_length, USER_AGENT_WIDTH, p,
                   find_byte(p, end, '"'));
    return PARSE_OK;
}

std::string
parse_error_text(ParseResult result, const char *line, size_t length)
{
    const char *explanation = nullptr;
    switch (result) {
    case PARSE_NO_TIMESTAMP:
        explanation = "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:\n"
                      "[DD/MMM/YYYY:HH:MM:SS +0000]\n";
        break;
    case PARSE_NO_METHOD:
        explanation = "Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten. Diese steht innerhalb eines Strings "
                      "zusammen mit dem URL-Pfad:\n\"GET /.git/config HTTP/1.1\"\n";
        break;
    case PARSE_NO_REFERRER:
        explanation = "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\n";
        break;
    case PARSE_NO_USER_AGENT:
        explanation = "Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines Strings:\n"
                      "\"Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html)\"\n";
        break;
    case PARSE_OK:
        return std::string();
    }
    // Appended, never formatted: a line may be longer than a printf
    // conversion can count, and its message must still be whole.
    static const char HEAD[] = "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n";
    static const char LABEL[] = "Logeintrag: ";
    std::string text;
    text.reserve(sizeof HEAD + strlen(explanation) + sizeof LABEL + length + 2);
    text += HEAD;
    text += explanation;
    text += LABEL;
    append_shown_line(text, line, length);
    text += '\n';
    return text;
}

void
append_shown_line(std::string &text, const char *line, size_t length)
{
    const void *nul = memchr(line, '\0', length);
    if (nul != nullptr)
        length = static_cast<size_t>(static_cast<const char *>(nul) - line);
    size_t body = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
    if (stdout_is_terminal())
        text += shown_text(std::string_view(line, body));
    else
        text.append(line, body);
    text.append(line + body, length - body);
}

int
parse_simple_log_line(const char *line, int index, const char *path)
{
    size_t length = strlen(line);
    ParsedLine fields;
    ParseResult result = parse_log_fields(line, length, fields);
    if (result != PARSE_OK) {
        fputs(parse_error_text(result, line, length).c_str(), stdout);
        cleanup_and_exit();
    }
    size_t text_size = entry_text_size(fields);
    std::unique_ptr<char[]> arena(new char[text_size]);
    // Unlabelled, as a parsed record starts: the annotator labels it.
    Entry e = EntryBuilder::make(fields, arena.get(), store_source_file(path), parse_stamp_text(time(nullptr)), 0);
    store_keep_arena(std::move(arena));
    store_put(index, e);
    return 1;
}

int
month_name_to_number(const char *text)
{
    static const char names[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; i++) {
        if (strncmp(text, names[i], 3) == 0)
            return i + 1;
    }
    return 1;
}

void
get_current_timestamp(char *buffer, size_t size)
{
    if (size == 0)
        return;
    const char *text = parse_stamp_text(time(nullptr));
    size_t n = strnlen(text, size - 1);
    memcpy(buffer, text, n);
    buffer[n] = '\0';
}

const char *
parse_stamp_text(time_t second)
{
    // Formatting the local time costs far more than parsing a line; the text
    // changes once a second, so each second's text is made once and shared by
    // every entry of that second. Each thread remembers the last one it used.
    thread_local time_t last_second = static_cast<time_t>(-1);
    thread_local const char *last_text = nullptr;
    if (second == last_second && last_text != nullptr)
        return last_text;
    static std::mutex lock;
    static std::map<time_t, std::unique_ptr<char[]>> texts;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<char[]> &text = texts[second];
    if (!text) {
        text.reset(new char[PARSING_TIMESTAMP_WIDTH]);
        struct tm local;
        size_t n = 0;
        if (localtime_r(&second, &local) != nullptr)
            n = strftime(text.get(), PARSING_TIMESTAMP_WIDTH, "%Y-%m-%d %H:%M:%S", &local);
        if (n == 0)
            memcpy(text.get(), "UNKNOWN", sizeof "UNKNOWN");
    }
    last_second = second;
    last_text = text.get();
    return last_text;
}

int
is_space(char c)
{
    return c == ' ' || c == '\t';
}

const char *
skip_spaces(const char *p)
{
    while (is_space(*p))
        p++;
    return p;
}

void
copy_until_space(char *dest, const char *src, size_t limit)
{
    // A destination of no bytes has no room even for the terminator.
    if (limit == 0)
        return;
    size_t n = 0;
    while (n + 1 < limit && src[n] != '\0' && src[n] != ' ') {
        dest[n] = src[n];
        n++;
    }
    dest[n] = '\0';
}
