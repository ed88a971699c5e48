#include "help_text.h"

#include <cstdio>

void
print_help(const char *program_name)
{
    (void)program_name;
}
