#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Thrown by the fuzz build's end_process: the run would have ended the
// process with this status. The targets catch it and go on with the next
// input.
struct ProcessEnded {
    int status;
};

// Fails the current input in a way libFuzzer reports as a crash, with the
// reason on standard error.
[[noreturn]] void fuzz_fail(const char *reason);

// Sends standard output to /dev/null (the program is chatty; libFuzzer
// reports on standard error). Set QUENDRIL_FUZZ_STDOUT=1 to keep it, e.g.
// when replaying one input by hand.
void fuzz_silence_stdout();

// Makes the given bytes the whole of standard input, from its start, with the
// end-of-file and error indicators cleared.
void fuzz_set_stdin(const uint8_t *data, size_t size);

// Runs fn and returns what it printed on standard output, from any thread.
// fn must not throw.
std::string fuzz_capture_stdout(const std::function<void()> &fn);

// A fresh directory of this process under /tmp, removed with its files at
// exit.
const char *fuzz_scratch_dir();

// Writes data to path, replacing the file.
void fuzz_write_file(const char *path, const void *data, size_t size);

// The files the program opens with fopen, on any thread, are tracked between
// these two calls. Every way out of a run closes what it opened, also the end
// through end_process: the loader's files are closed before the load reports
// a fatal line, and nothing ends the process while the export file is open.
// With confine_writes, opening a path that holds a "/" for writing fails as
// if it were not permitted, so a fuzzed export name cannot write outside the
// working directory.
void fuzz_begin_tracking(bool confine_writes);
// Ends the tracking; fails the input when a file the program opened is still
// open.
void fuzz_end_tracking_expect_closed();

#endif  // FUZZ_FUZZ_SUPPORT_H
