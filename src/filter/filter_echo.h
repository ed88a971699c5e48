#ifndef FILTER_FILTER_ECHO_H
#define FILTER_FILTER_ECHO_H

#include <cstdio>

// Prints the filter set as start arguments ("-f --status=... \n"); prints
// nothing at all when no filter is set.
void print_filter_args();

// The same line written to out.
void write_filter_args(FILE *out);

#endif  // FILTER_FILTER_ECHO_H
