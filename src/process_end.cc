/*
 * Flushes standard output, then exits with the given status through exit().
 */
#include "process_end.h"

#include <cstdio>
#include <cstdlib>

void
end_process(int status)
{
    fflush(stdout);
    exit(status);
}
