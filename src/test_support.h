#ifndef TEST_SUPPORT_H
#define TEST_SUPPORT_H

#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/store/log_entry.h"

// Everything written to f, read from its start; f is closed.
std::string read_back_and_close(FILE *f);

// Runs fn with standard output sent to a temporary file and returns what it
// printed.
std::string capture_stdout(const std::function<void()> &fn);

// The same for standard error.
std::string capture_stderr(const std::function<void()> &fn);

// The lines of text, sorted.
std::vector<std::string> sorted_lines(const std::string &text);

// Runs fn with standard input read from the given text; returns what fn
// printed on standard output.
std::string with_stdin(const std::string &input, const std::function<void()> &fn);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

// Writes text to path (binary, exact bytes).
void write_file(const std::string &path, const std::string &text);

// One gzip member holding text, compressed at the given zlib level.
std::string gzip(const std::string &text, int level = 9);

// What zlib's inflate gives of each gzip member of file in turn, read in
// 64 KiB pieces and offered 64 KiB of room at a time, without the output of
// the call that fails; the first member that does not end ends the data. cut
// tells whether that member had given text.
std::string inflate_in_pieces(const std::string &file, bool *cut);

// The whole content of path, or "" when it cannot be read.
std::string read_file(const std::string &path);

// Frees and re-allocates the store and clears the filter set, so every test
// starts from an empty run. Output of the allocation is swallowed.
void reset_run_state();

// Parses each line of text into the store (the store must be allocated), then
// runs the annotator when annotate is true. Output is swallowed.
void load_lines(const std::string &text, bool annotate = true);

// Test-only edits of stored entry index, for values no log line gives. The
// annotation text is copied and kept; a non-empty one marks the entry.
void set_entry_status_code(int index, int32_t value);
void set_entry_bytes_sent(int index, int32_t value);
void set_entry_time(int index, LogTime value);
void set_entry_annotation(int index, const std::string &text);

// The fields of an entry built by hand (empty texts, status 0, no labels).
struct EntryFields {
    std::string ip;
    std::string method;
    std::string url;
    int status = 0;
    std::string user_agent;
    std::string annotation;
    LogTime time = {31, 8, 2025, 12, 0, 0};
    std::string referrer;
};

// Appends an entry with exactly these fields (each cut to its width) to the
// store, as the loader would; returns its index.
int add_entry_fields(const EntryFields &fields);

#endif  // TEST_SUPPORT_H
