// The fuzz build's process end: instead of exiting, it throws back to the
// target, which catches ProcessEnded and goes on with the next input. The
// no-return contract holds: control never comes back to the caller.
#include "process_end.h"

#include <cstdio>

#include "fuzz_support.h"

void
end_process(int status)
{
    fflush(stdout);
    throw ProcessEnded{status};
}
