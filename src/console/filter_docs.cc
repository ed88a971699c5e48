/*
 * Defines print_filter_examples, which the filter-management menu calls for choice 4.
 */
#include "console/filter_docs.h"

void print_filter_examples() {}
