#ifndef INPUT_FORMAT_LINE_PARSER_H
#define INPUT_FORMAT_LINE_PARSER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "input/store/log_entry.h"
#include "input/store/parsed_line.h"
#include "plain_text.h"

// The pieces every line format reads its fields with. Inline, since they run
// for each field of each line.

// Sets field to the text [from, to), cut to width - 1 characters, and
// cut_bit in out.cut to whether it was cut: a matcher that takes a field
// again at another end must not keep the mark of the value it gave up.
inline void
set_field_text(ParsedLine &out, uint8_t cut_bit, const char *&field, size_t &length, size_t width,
               const char *from, const char *to)
{
    size_t n = static_cast<size_t>(to - from);
    bool cut = n > width - 1;
    field = from;
    length = cut ? width - 1 : n;
    out.cut = static_cast<uint8_t>((out.cut & ~cut_bit) | (cut ? cut_bit : 0));
}

inline void
set_atypical_method(ParsedLine &out)
{
    out.method = ATYPICAL_METHOD;
    out.method_length = sizeof ATYPICAL_METHOD - 1;
    out.cut &= static_cast<uint8_t>(~CUT_METHOD);
}

// The first byte c in [p, end), or end.
inline const char *
find_byte(const char *p, const char *end, char c)
{
    const void *hit = memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char *>(hit) : end;
}

// Reads the run of digits at p and moves p past it; a number beyond a signed
// 32-bit integer saturates. Nine digits cannot pass the limit, so only a
// longer number is watched.
inline int32_t
read_number(const char *&p, const char *end)
{
    const char *sure = end - p > 9 ? p + 9 : end;
    int64_t value = 0;
    for (; p < sure && *p >= '0' && *p <= '9'; p++)
        value = value * 10 + (*p - '0');
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The first byte from p that is neither a space nor a tab, or end.
inline const char *
skip_blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

// Whether the quote at q is escaped: by an odd number of backslashes before
// it, back to from (nginx's escape=json, and JSON itself).
inline bool
quote_is_escaped(const char *from, const char *q)
{
    size_t backslashes = 0;
    while (q > from && q[-1] == '\\') {
        backslashes++;
        q--;
    }
    return backslashes % 2 == 1;
}

// A zone offset of a sign and hours and minutes as the entry keeps it
// (+HHMM, or -1 - HHMM west of UTC); hours over 23 or minutes over 59 give
// none.
inline int16_t
zone_offset_of(char sign, int hours, int minutes)
{
    if (hours > 23 || minutes > 59)
        return NO_ZONE_OFFSET;
    int hhmm = hours * 100 + minutes;
    return static_cast<int16_t>(sign == '+' ? hhmm : -1 - hhmm);
}

// Why a line was refused; each has its own message.
enum ParseResult { PARSE_OK, PARSE_NO_TIMESTAMP, PARSE_NO_METHOD, PARSE_NO_REFERRER, PARSE_NO_USER_AGENT };

// Parses the line [line, line + length), as read with its line break. A NUL
// ends the text; one final "\n" and then one final "\r" belong to no field.
// Touches nothing but out, so any number of threads may parse at once.
ParseResult parse_log_fields(const char *line, size_t length, ParsedLine &out);

// The length of the line's text as every line format sees it: up to a NUL,
// without one final "\n" and then one final "\r".
size_t log_line_text_length(const char *line, size_t length);

// Whether a request's first token reads as a method: one to ten ASCII
// letters. Every line format reads the request by this one rule.
bool is_plausible_method(const char *token, size_t len);

// The message of a refused line, with the line as it was read (up to a NUL).
std::string parse_error_text(ParseResult result, const char *line, size_t length);

// Appends the line as it was read, up to a NUL: its text escaped as
// shown_text does, its own line break kept.
void append_shown_line(std::string &text, const char *line, size_t length);

// Parses one NUL-terminated log line and stores it as entry index (the caller
// has made room and counts it). Returns 1 after storing it; a malformed line
// prints its message and ends the process through cleanup_and_exit (status 1),
// so 0 never comes back. The entry is stored unlabelled.
int parse_simple_log_line(const char *line, int index, const char *path);

// 1..12 for the English three-letter month abbreviations; 1 for anything else.
int month_name_to_number(const char *text);

// Writes the local time as "%Y-%m-%d %H:%M:%S" (or "UNKNOWN") into buffer.
void get_current_timestamp(char *buffer, size_t size);

// The parse time stamp text of a second of wall clock, made once per second
// and kept for the whole run. Safe to call from any thread.
const char *parse_stamp_text(time_t second);

// 1 for a space or a tab.
int is_space(char c);

// First position at or after p that is neither a space nor a tab.
const char *skip_spaces(const char *p);

// Copies src up to the first space or its end, at most limit - 1 characters,
// and terminates dest. Only a space stops it, not a tab.
void copy_until_space(char *dest, const char *src, size_t limit);

#endif  // INPUT_FORMAT_LINE_PARSER_H
