#ifndef INPUT_LINE_READING_H
#define INPUT_LINE_READING_H

// The formats that read a line otherwise than by a text template: the
// built-in parser and JSON objects by their keys, so that a list of formats
// may hold them beside the operator's templates.

#include <cstddef>
#include <string>

#include "input/format/line_parser.h"
#include "input/format/log_format.h"
#include "input/format/log_format_match.h"

// The names of the two in messages and options.
inline constexpr char BUILTIN_FORMAT_NAME[] = "standard";
inline constexpr char JSON_FORMAT_NAME[] = "json";

// The built-in parser as a format.
LogFormat builtin_format();

// JSON lines by the common key names.
LogFormat json_common_format();

// Makes an escape=json format whose text is a JSON object read by its keys;
// any other text leaves it read as a template.
void read_by_keys_when_object(LogFormat &format, const std::string &text);

// Matches the line with a format that is not read as a template, or a
// JSON line that its format's text did not match; as match_log_format. A
// blank line is no match here: the loader passes over blank lines of a
// JSON log before it asks.
bool match_by_reading(const LogFormat &format, const char *line, size_t length, ParsedLine &out,
                      FormatMismatch &miss);

// The line of format_mismatch_text for such a format, with its break.
std::string reading_mismatch_text(const LogFormat &format, const char *line, size_t length);

#endif  // INPUT_LINE_READING_H
