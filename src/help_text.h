#ifndef HELP_TEXT_H
#define HELP_TEXT_H

// Prints the fixed help page; every usage line shows program_name as typed.
void print_help(const char *program_name);

#endif  // HELP_TEXT_H
