#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

// Scans the arguments, chooses the run mode, loads the input once, runs the
// mode and frees the store. Returns the exit status (0 or 1); a malformed log
// line, exhausted memory or q at a menu end the process from inside instead.
int run_quendril(int argc, char **argv);

#endif  // COMMAND_LINE_H
