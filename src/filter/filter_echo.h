#ifndef FILTER_FILTER_ECHO_H
#define FILTER_FILTER_ECHO_H

// Prints the filter set as start arguments ("-f --status=... \n"); prints
// nothing at all when no filter is set.
void print_filter_args();

#endif  // FILTER_FILTER_ECHO_H
