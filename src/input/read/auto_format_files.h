#ifndef INPUT_READ_AUTO_FORMAT_FILES_H
#define INPUT_READ_AUTO_FORMAT_FILES_H

// --log-format=auto over the files of the input: each file's first lines
// are read and its format chosen (input/format/auto_format.h) before the
// load.

#include <string>

#include "input/format/log_format.h"

// The first lines of the file at path (plain, or gzip when its name holds
// ".gz"): at most AUTO_SAMPLE_LINES whole lines, more bytes than that would
// take are not read. False when it is no regular file or cannot be read.
bool read_first_lines(const std::string &path, std::string &out);

// Chooses every file's format before the load and sets the loader's
// chooser; prints one INFO line on standard error for each file that a
// format matched.
void choose_formats_automatically(const char *input_path, const FormatList &candidates);

#endif  // INPUT_READ_AUTO_FORMAT_FILES_H
