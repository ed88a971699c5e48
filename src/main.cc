/*
 * Passes the arguments to run_quendril and returns its result as exit status.
 */
#include "command_line.h"

int
main(int argc, char **argv)
{
    return run_quendril(argc, argv);
}
