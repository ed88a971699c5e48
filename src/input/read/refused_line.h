#ifndef INPUT_REFUSED_LINE_H
#define INPUT_REFUSED_LINE_H

// What the load says of a line that no format of its file reads.

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/format/log_format.h"

// The message of a line that none of the formats matches, with the line as
// read (escaped for a terminal), naming the file and the line's number in
// it, and each format and where it failed.
std::string format_mismatch_text(const FormatList &formats, const char *line, size_t length, const std::string &path,
                                 int64_t line_number);

#endif  // INPUT_REFUSED_LINE_H
