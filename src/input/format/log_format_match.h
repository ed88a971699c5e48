#ifndef INPUT_LOG_FORMAT_MATCH_H
#define INPUT_LOG_FORMAT_MATCH_H

// The matcher: a line read along the steps of a compiled format.

#include <cstddef>

#include "input/format/line_parser.h"
#include "input/format/log_format.h"

// Where a line failed to match: the variable whose value, or the literal
// before or after it, did not fit.
struct FormatMismatch {
    size_t variable = 0;
};

// Matches the whole line [line, line + length) (a NUL ends it; one final
// "\n" and then "\r" belong to no field) and fills out as the built-in parser
// does. Touches nothing but out and miss, so any number of threads may match.
bool match_log_format(const LogFormat &format, const char *line, size_t length, ParsedLine &out,
                      FormatMismatch &miss);

#endif  // INPUT_LOG_FORMAT_MATCH_H
