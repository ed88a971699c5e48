#ifndef PROCESS_END_H
#define PROCESS_END_H

// Ends the process with the given status. Every path that ends the run from
// deep inside (a malformed line, memory exhausted, q at a menu) goes through
// here, so that a fuzz build can replace it with a non-returning jump back
// into the fuzzer. Never returns.
[[noreturn]] void end_process(int status);

#endif  // PROCESS_END_H
