#ifndef INPUT_READ_LOAD_PROGRESS_H
#define INPUT_READ_LOAD_PROGRESS_H

#include <cstdint>
#include <string>

// One self-rewriting line on standard error that shows a long load moving:
// the file being read, the share of its bytes read, the lines so far and the
// lines per second. Only when standard error is a terminal, and only once the
// load has run for a second (QUENDRIL_PROGRESS_DELAY_MS sets another delay,
// for tests). Standard output never sees it.

// A load begins; decides whether the line is shown at all.
void progress_begin();

// The reader opened a file of size bytes (path as shown to the operator; the
// text must stay valid until the next call), or read up to offset of it.
// Called from one thread at a time.
void progress_file(const std::string *path, uint64_t size);
void progress_read(uint64_t offset);

// The committer has taken lines entries so far; draws the line when it is
// due. Called from one thread at a time.
void progress_tick(int64_t lines);

// Erases the line if it is shown, so that what follows starts clean. Called
// before anything goes to standard output during the load, and at its end.
void progress_clear();

// The load ended or failed: erases the line for good.
void progress_end();

#endif  // INPUT_READ_LOAD_PROGRESS_H
