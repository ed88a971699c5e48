#include "filter/filter_echo.h"

void print_filter_args() {}
