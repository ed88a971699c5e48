// An export or a page written over one of the logs it was made from would
// turn the evidence into its own summary. The files are compared by device
// and inode, which a symlink, a hard link or another spelling of the path
// all share; the input is listed again at every check, as the load lists
// it, so a check made later in the run (a name asked for at the console)
// sees the files as they are then.
#include "report/input_target.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "input/read/log_loader.h"
#include "input/store/terminal_text.h"

namespace
{

const char *run_input_path = nullptr;

struct FileId {
    dev_t device;
    ino_t inode;
};

// The files the load of path reads: path itself, or the logs its directory
// lists. A file that cannot be reached is left out: it is not read either.
std::vector<FileId>
input_files(const char *path)
{
    std::vector<FileId> ids;
    struct stat st;
    if (stat(path, &st) != 0)
        return ids;
    if (!S_ISDIR(st.st_mode)) {
        ids.push_back({st.st_dev, st.st_ino});
        return ids;
    }
    DIR *dir = opendir(path);
    if (dir == nullptr)
        return ids;
    std::string base = path;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (struct dirent *entry = readdir(dir)) {
        DirectoryEntry kind = directory_entry_of(entry->d_name);
        if (kind != ENTRY_PLAIN_LOG && kind != ENTRY_GZIP_LOG)
            continue;
        if (stat((base + entry->d_name).c_str(), &st) == 0)
            ids.push_back({st.st_dev, st.st_ino});
    }
    closedir(dir);
    return ids;
}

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
    for (const FileId &id : input_files(run_input_path)) {
        if (id.device == st.st_dev && id.inode == st.st_ino) {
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
