#ifndef INPUT_REFUSED_LINE_H
#define INPUT_REFUSED_LINE_H

// What the load says of a line that no format of its file reads.

#include <cstddef>
#include <string>

#include "input/format/log_format.h"

// The message of a line that none of the formats matches, with the line as
// read (escaped for a terminal), naming each format and where it failed.
std::string format_mismatch_text(const FormatList &formats, const char *line, size_t length);

#endif  // INPUT_REFUSED_LINE_H
