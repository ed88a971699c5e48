#ifndef INPUT_FORMAT_AUTO_FORMAT_H
#define INPUT_FORMAT_AUTO_FORMAT_H

// --log-format=auto: each file of the input is read in the format that
// matches most of its first lines, the others standing by for a line it
// does not match (as after a reload that changed the format).

#include <cstddef>
#include <string>
#include <vector>

#include "input/format/log_format.h"
#include "input/format/nginx_conf.h"

// The value of --log-format that asks for it.
inline constexpr char AUTO_FORMAT_NAME[] = "auto";

// How many of a file's first lines are tried.
constexpr size_t AUTO_SAMPLE_LINES = 1000;

// The formats auto chooses among, in the order a tie is settled: the
// built-in parser, the presets, the formats given beside auto, those of the
// configuration (one that cannot be compiled is left out), JSON by the
// common key names.
FormatList auto_format_candidates(const FormatList &given, const NginxConf *conf);

// What the first lines of a file gave: the index of the chosen candidate
// (-1 when no line was read, or none matched), how many of the lines it
// matched and how many were tried (blank lines are not counted).
struct AutoChoice {
    int chosen = -1;
    size_t matched = 0;
    size_t lines = 0;
};

// Tries the lines of [text, text + length), at most AUTO_SAMPLE_LINES, with
// every candidate.
AutoChoice choose_format_of_lines(const FormatList &candidates, const char *text, size_t length);

#endif  // INPUT_FORMAT_AUTO_FORMAT_H
