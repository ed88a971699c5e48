#ifndef PROCESS_EXIT_H
#define PROCESS_EXIT_H

// Files that must not outlive the process. A file recorded here is removed
// however the process ends: by exit() (an atexit hook) and by every signal
// whose default action ends the process (a handler that removes, then ends
// the process again by the same signal). Signals that the process inherited
// as ignored, or that have a handler of their own, are left alone. The
// handlers are in place while at least one record is claimed.
//
// Records are claimed and released by one thread at a time; the signal
// handler may run on any thread and only reads them.

#include <string>

// Claims a record for one file at a time; -1 when all are taken.
int claim_removal_record();

// Gives the record back (its file already removed or renamed away).
void release_removal_record(int record);

// Makes a file by mkostemp of pattern (its last six characters XXXXXX) and
// records it, the ending signals held meanwhile, so that the process cannot
// end between the file's making and its record. Returns its descriptor, or
// -1 when none can be made.
int make_recorded_file(int record, const std::string &pattern);

// The name of the recorded file.
const char *recorded_path(int record);

// Removes the recorded file now, if it still exists.
void remove_recorded_file(int record);

// The recorded file has gone by another way (a rename): nothing to remove.
void forget_recorded_file(int record);

// Between these, an ending signal waits: what is done in between (a target
// rewritten in place) is never left half done. A signal that came meanwhile
// ends the process at the second call.
void hold_ending_signals();
void release_ending_signals();

#endif  // PROCESS_EXIT_H
