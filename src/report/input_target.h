#ifndef REPORT_INPUT_TARGET_H
#define REPORT_INPUT_TARGET_H

#include <cstdio>

// Remembers the input path of the run: the files its load reads are the
// ones no output may replace. Set once, before any output is written.
void set_run_input_path(const char *input_path);

// True when target names, through links of any kind, one of the files the
// load of the run's input path reads (the same device and inode): then a
// line on stream says so and nothing may be written to it. False when the
// target does not exist yet or is another file.
bool refuse_input_target(const char *target, FILE *stream);

#endif // REPORT_INPUT_TARGET_H
