// An export or a page written over one of the logs it was made from would
// turn the evidence into its own summary. The files are compared by device
// and inode, which a symlink, a hard link or another spelling of the path
// all share; the input is listed again at every check, as the load lists
// it, so a check made later in the run (a name asked for at the console)
// sees the files as they are then.
#include "report/input_target.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "input/read/log_loader.h"
#include "input/store/terminal_text.h"

namespace
{

const char *run_input_path = nullptr;

} // namespace

void
set_run_input_path(const char *input_path)
{
    run_input_path = input_path;
}

bool
refuse_input_target(const char *target, FILE *stream)
{
    struct stat st;
    if (run_input_path == nullptr || stat(target, &st) != 0)
        return false;
    // The files the load reads; one that cannot be reached is not read
    // either.
    for (const std::string &file : input_files_of(run_input_path)) {
        struct stat in;
        if (stat(file.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
            // After what was printed before it, also where both streams
            // go to one file.
            fflush(stdout);
            fprintf(stream, "ERROR: Ziel '%s' ist eine der gelesenen Logdateien; nichts geschrieben.\n",
                    shown_text(target).c_str());
            return true;
        }
    }
    return false;
}
