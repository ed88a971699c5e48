#ifndef INPUT_LOG_FORMAT_COMPILE_H
#define INPUT_LOG_FORMAT_COMPILE_H

// The compiler of the operator's layouts: an nginx log_format text into the
// steps the matcher walks.

#include <string>

#include "input/format/log_format.h"

// Whether c may stand in a variable's name after "$".
bool is_variable_name_char(char c);

// The escape an escape= word names; false for any other word.
bool parse_format_escape(const std::string &word, FormatEscape &escape);

// Compiles an nginx log_format text (its quoted pieces joined) with the given
// escape ("default", "json" or "none"). A format without a time is refused;
// out.lacking names the other fields it has no variable for. On failure
// error_message is a German clause naming the fault, without level word and
// without the format's name, for the caller to say where it came from.
bool compile_log_format(const std::string &name, const std::string &escape, const std::string &text, LogFormat &out,
                        std::string &error_message);

#endif  // INPUT_LOG_FORMAT_COMPILE_H
