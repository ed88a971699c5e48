// The parser walks one line once, left to right, with a single cursor and
// writes each field straight into its record. Only the text of a field and its
// NUL are written, never the whole record: untouched pages of the store then
// stay unbacked by memory.
#include "input/line_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "input/entry_store.h"

namespace {

// Copies the bytes [from, to) into a field of width bytes, cut to width - 1.
void
store_text(char *field, size_t width, const char *from, const char *to)
{
    size_t n = static_cast<size_t>(to - from);
    if (n > width - 1)
        n = width - 1;
    memcpy(field, from, n);
    field[n] = '\0';
}

// Reads a run of digits; numbers beyond a signed 32-bit integer saturate.
int32_t
read_number(const char *&p, const char *end)
{
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
        p++;
    }
    return static_cast<int32_t>(value);
}

const char *
skip_blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

const char *
find_byte(const char *p, const char *end, char c)
{
    const void *hit = memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char *>(hit) : end;
}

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

[[noreturn]] void
fail_timestamp(const char *line)
{
    printf("ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
           "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:\n"
           "[DD/MMM/YYYY:HH:MM:SS +0000]\nLogeintrag: %s\n",
           line);
    cleanup_and_exit();
}

[[noreturn]] void
fail_method(const char *line)
{
    printf("ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
           "Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten. Diese steht innerhalb eines Strings "
           "zusammen mit dem URL-Pfad:\n\"GET /.git/config HTTP/1.1\"\nLogeintrag: %s\n",
           line);
    cleanup_and_exit();
}

[[noreturn]] void
fail_referrer(const char *line)
{
    printf("ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
           "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\nLogeintrag: %s\n",
           line);
    cleanup_and_exit();
}

[[noreturn]] void
fail_user_agent(const char *line)
{
    printf("ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
           "Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines Strings:\n"
           "\"Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html)\"\n"
           "Logeintrag: %s\n",
           line);
    cleanup_and_exit();
}

// Steps 4.1 to 4.4: the bracketed time. p stands just after the "[".
const char *
parse_time(const char *p, const char *end, LogTime &t)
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
    if (p < end && *p == ':')
        p++;
    t.second = read_number(p, end);
    p = find_byte(p, end, ']');
    return p < end ? p + 1 : p;
}

// Steps 5 and 6: the quoted request. p stands on the opening quote.
const char *
parse_request(const char *p, const char *end, LogEntry &e)
{
    p++;
    const char *token_end = find_byte(p, end, ' ');
    size_t token_len = static_cast<size_t>(token_end - p);
    // The scratch copy of the token holds at most 49 characters; anything
    // longer is no method either way.
    if (token_len <= 49 && is_plausible_method(p, token_len)) {
        store_text(e.method, sizeof e.method, p, token_end);
        p = skip_blanks(token_end, end);
        const char *url_end = find_space_or_quote(p, end);
        store_text(e.url_path, sizeof e.url_path, p, url_end);
        return close_quote(url_end, end);
    }
    memcpy(e.method, "ATYPICAL", sizeof "ATYPICAL");
    const char *request_end = find_byte(p, end, '"');
    store_text(e.url_path, sizeof e.url_path, p, request_end);
    return request_end < end ? request_end + 1 : request_end;
}

}  // namespace

int
parse_simple_log_line(const char *line, int index, const char *path)
{
    LogEntry &e = all_entries[index];
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n')
        len--;
    if (len > 0 && line[len - 1] == '\r')
        len--;
    const char *end = line + len;

    e.annotated = 0;
    e.annotation[0] = '\0';

    const char *p = skip_blanks(line, end);
    store_text(e.ip_address, sizeof e.ip_address, p, find_byte(p, end, ' '));
    for (int skipped = 0; skipped < 3; skipped++)
        p = skip_blanks(find_byte(p, end, ' '), end);

    if (p >= end || *p != '[')
        fail_timestamp(line);
    p = parse_time(p + 1, end, e.time);

    p = skip_blanks(p, end);
    if (p >= end || *p != '"')
        fail_method(line);
    p = parse_request(p, end, e);

    p = skip_blanks(p, end);
    e.status_code = read_number(p, end);
    p = skip_blanks(p, end);
    e.bytes_sent = read_number(p, end);
    p = skip_blanks(p, end);

    if (p >= end || *p != '"')
        fail_referrer(line);
    p++;
    const char *referrer_end = find_byte(p, end, '"');
    store_text(e.referrer, sizeof e.referrer, p, referrer_end);
    p = referrer_end < end ? referrer_end + 1 : referrer_end;

    p = skip_blanks(p, end);
    if (p >= end || *p != '"')
        fail_user_agent(line);
    p++;
    store_text(e.user_agent, sizeof e.user_agent, p, find_byte(p, end, '"'));

    get_current_timestamp(e.parsing_timestamp, sizeof e.parsing_timestamp);
    store_text(e.source_file, sizeof e.source_file, path, path + strlen(path));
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
    // Formatting the local time costs far more than parsing a line; the text
    // only changes once a second, so it is made once per second and reused.
    static time_t cached_second = static_cast<time_t>(-1);
    static char cached[32];
    static size_t cached_len = 0;
    time_t now = time(nullptr);
    if (now != cached_second) {
        struct tm local;
        cached_len = 0;
        if (localtime_r(&now, &local) != nullptr)
            cached_len = strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &local);
        if (cached_len == 0) {
            memcpy(cached, "UNKNOWN", sizeof "UNKNOWN");
            cached_len = sizeof "UNKNOWN" - 1;
        }
        cached_second = now;
    }
    if (size == 0)
        return;
    size_t n = cached_len < size ? cached_len : size - 1;
    memcpy(buffer, cached, n);
    buffer[n] = '\0';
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

int
starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}
