/*
 * Gives the verbosity flag its single storage, shared by every includer.
 */
#include "verbose.h"

// Starts quiet; reset_run_state() puts it back to 0.
int32_t flag_verbose = 0;
