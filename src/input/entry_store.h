#ifndef INPUT_ENTRY_STORE_H
#define INPUT_ENTRY_STORE_H

#include <cstdint>

#include "input/log_entry.h"

// The entry store: one contiguous array that moves when it grows, so entries
// are reached by index only. Records 0 .. total_entries - 1 are valid, in load
// order.
extern LogEntry *all_entries;
extern int32_t max_entries;
extern int32_t total_entries;

// Allocates room for 1000 records. On failure prints its two lines and ends
// the process with status 1.
void allocate_initial_memory();

// Makes sure the record at index total_entries exists, growing the capacity by
// a factor of 1.1 when full. On failure ends the process through
// cleanup_and_exit.
void mem_expand_dynamically();

// Frees the store with its report (printed in every run that allocated it) and
// zeroes the counters. A second call prints nothing.
void cleanup_memory();

// The fatal end: frees the store and ends the process with status 1.
[[noreturn]] void cleanup_and_exit();

#endif  // INPUT_ENTRY_STORE_H
