#ifndef INPUT_LINE_PARSER_H
#define INPUT_LINE_PARSER_H

#include <cstddef>

// Parses one log line into all_entries[index] (the caller has made room).
// Returns 1 after filling the record; a malformed line prints its message and
// ends the process through cleanup_and_exit (status 1), so 0 never comes back.
// One final "\n" and then one final "\r" belong to no field; a NUL ends the text.
int parse_simple_log_line(const char *line, int index, const char *path);

// 1..12 for the English three-letter month abbreviations; 1 for anything else.
int month_name_to_number(const char *text);

// Writes the local time as "%Y-%m-%d %H:%M:%S" (or "UNKNOWN") into buffer.
// The text is formatted once per second of wall clock and reused.
void get_current_timestamp(char *buffer, size_t size);

// 1 for a space or a tab.
int is_space(char c);

// First position at or after p that is neither a space nor a tab.
const char *skip_spaces(const char *p);

// Copies src up to the first space or its end, at most limit - 1 characters,
// and terminates dest. Only a space stops it, not a tab.
void copy_until_space(char *dest, const char *src, size_t limit);

// 1 when text begins with prefix (byte-wise, case-sensitive).
int starts_with(const char *text, const char *prefix);

#endif  // INPUT_LINE_PARSER_H
