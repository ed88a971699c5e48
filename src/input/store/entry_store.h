#ifndef INPUT_STORE_ENTRY_STORE_H
#define INPUT_STORE_ENTRY_STORE_H

#include <cstdint>
#include <string>

#include "input/store/log_entry.h"

// The entry store. Entries 0 .. total_entries - 1 are valid, in load order,
// and are read with entry_at. The capacity is nominal: it counts records of
// DESIGNED_RECORD_SIZE bytes, starts at 1000 and grows by a factor of 1.1 when
// full, and every memory figure the program prints is that capacity times
// DESIGNED_RECORD_SIZE, whatever the compact store really holds.
extern int32_t max_entries;
extern int32_t total_entries;

// The entry at index (0 <= index < total_entries). The reference and the
// texts it points to stay valid until the store is freed.
const Entry &entry_at(int32_t index);

// The printed size of a capacity: records times DESIGNED_RECORD_SIZE.
unsigned long store_bytes(int64_t records);

// Starts the store with a capacity of 1000. On failure prints its two lines
// and ends the process with status 1.
void allocate_initial_memory();

// Makes room for the entry at index total_entries, growing the capacity by a
// factor of 1.1 when full, and prints the growth's DEBUG lines. On failure
// (also a capacity past what a 32-bit count can hold) prints the expansion
// failure and ends the process through cleanup_and_exit.
void mem_expand_dynamically();

// The same growth, with the DEBUG lines appended to out instead of printed.
// Returns false after the expansion failure, whose two ERROR lines are then
// in out too; the caller ends the run.
bool expand_for_next_entry(std::string &out);

// The text of the expansion failure for the capacity the store grows to now.
std::string expansion_failure_text();

// Frees the store with its report (printed in every run that allocated it) and
// zeroes the counters. A second call prints nothing.
void cleanup_memory();

// The fatal end: frees the store and ends the process with status 1.
[[noreturn]] void cleanup_and_exit();

#endif  // INPUT_STORE_ENTRY_STORE_H
