#include "filter/filter_args.h"

int parse_filter_argument(const char *) { return 0; }
