// Rows are made on the threads that parse their lines and written to the
// staged file in load order. The staged file sits in the target's directory
// when it can, so that it replaces the target by a rename; otherwise, and
// for a target that is a link or no regular file, it is copied into the
// target, so the write goes wherever the name leads, as a direct write would.
#include "report/csv_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/entry_store.h"
#include "input/log_loader.h"
#include "report/csv_export.h"
#include "report/report_sink.h"

namespace {

// The staged file's path, for the exit and signal handlers; set only while
// the file exists.
char staged_path[4096];
volatile sig_atomic_t staged_exists = 0;

void
remove_staged_file()
{
    if (staged_exists) {
        staged_exists = 0;
        unlink(staged_path);
    }
}

extern "C" void
remove_staged_on_signal(int sig)
{
    if (staged_exists)
        unlink(staged_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Removes the staged file however the run leaves this scope, and restores
// the signal handlers it set.
class StagedFileGuard {
public:
    StagedFileGuard()
    {
        static bool registered = false;
        if (!registered) {
            atexit(remove_staged_file);
            registered = true;
        }
        old_int_ = signal(SIGINT, remove_staged_on_signal);
        old_term_ = signal(SIGTERM, remove_staged_on_signal);
    }
    ~StagedFileGuard()
    {
        remove_staged_file();
        signal(SIGINT, old_int_);
        signal(SIGTERM, old_term_);
    }
    StagedFileGuard(const StagedFileGuard &) = delete;
    StagedFileGuard &operator=(const StagedFileGuard &) = delete;

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

// Makes a staged file in dir; returns its descriptor or -1.
int
make_staged_file(const std::string &dir)
{
    std::string pattern = dir + "/.quendril-export-XXXXXX";
    if (pattern.size() >= sizeof staged_path)
        return -1;
    memcpy(staged_path, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemp(staged_path);
    if (fd >= 0)
        staged_exists = 1;
    return fd;
}

std::string
directory_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        return ".";
    if (slash == path)
        return "/";
    return std::string(path, static_cast<size_t>(slash - path));
}

class ExportSink : public EntrySink {
public:
    explicit ExportSink(FILE *out) : out_(out) { prepare_filters(); }

    void examine(EntryBlock &block) override
    {
        // The prepared filter set is only read here, on any thread.
        bool all = filter_total() == 0;
        for (const Entry &e : block.entries) {
            if (all || entry_passes(e)) {
                append_entry_row(block.output, e);
                block.passing++;
            }
        }
    }

    void commit(EntryBlock &block, int32_t first_index) override
    {
        (void)first_index;
        rows_ += block.passing;
        // After the first failed write the rest is not attempted.
        if (!failed_ && !block.output.empty() &&
            fwrite(block.output.data(), 1, block.output.size(), out_) != block.output.size())
            failed_ = true;
        std::string().swap(block.output);
    }

    int rows() const { return rows_; }
    bool failed() const { return failed_; }

private:
    FILE *out_;
    int rows_ = 0;
    bool failed_ = false;
};

// Copies the staged bytes into out; false when a read or write fails.
bool
copy_staged(FILE *staged, FILE *out)
{
    rewind(staged);
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    size_t got;
    while ((got = fread(buffer.get(), 1, 1 << 20, staged)) > 0)
        if (fwrite(buffer.get(), 1, got, out) != got)
            return false;
    return !ferror(staged);
}

// Puts the staged rows where path leads: by a rename over a regular file of
// one name and the staged file's owner and group (out has just been opened on
// it and keeps the mode it will have), else by a copy through out. Returns
// false when that fails.
bool
place_staged(FILE *staged, const char *path, FILE *out)
{
    struct stat target;
    struct stat opened;
    struct stat own;
    // A file with other names, or of another owner or group, must keep its
    // inode, as a direct write keeps it.
    if (lstat(path, &target) == 0 && S_ISREG(target.st_mode) && target.st_nlink == 1 &&
        fstat(fileno(staged), &own) == 0 && own.st_uid == target.st_uid && own.st_gid == target.st_gid &&
        fstat(fileno(out), &opened) == 0 &&
        fchmod(fileno(staged), opened.st_mode & 07777) == 0 && rename(staged_path, path) == 0) {
        staged_exists = 0;
        return true;
    }
    return copy_staged(staged, out);
}

}  // namespace

// Loads into sink, and into beside as well when there is one.
static void
load_beside(const char *input_path, EntrySink &sink, EntrySink *beside)
{
    if (beside == nullptr) {
        load_log_file_into(input_path, sink);
        return;
    }
    TeeSink tee(sink, *beside);
    load_log_file_into(input_path, tee);
}

void
load_and_export(const char *input_path, const char *name, EntrySink *beside)
{
    StagedFileGuard guard;
    // The target's directory when the name is known, else where a bare name
    // lands; the temporary directory when neither can take a file.
    char known[EXPORT_PATH_SIZE];
    std::string dir = ".";
    if (name != nullptr) {
        snprintf(known, sizeof known, "%.90s.csv", name);
        dir = directory_of(known);
    }
    int fd = make_staged_file(dir);
    if (fd < 0) {
        const char *tmp = getenv("TMPDIR");
        fd = make_staged_file(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    }
    FILE *staged = fd >= 0 ? fdopen(fd, "w+") : nullptr;
    if (staged == nullptr) {
        if (fd >= 0)
            close(fd);
        remove_staged_file();
        StoreSink store;
        load_beside(input_path, store, beside);
        export_filtered_entries(name);
        return;
    }
    static char stage_buffer[1 << 20];
    setvbuf(staged, stage_buffer, _IOFBF, sizeof stage_buffer);
    bool failed = fputs(csv_header(), staged) == EOF;

    ExportSink sink(staged);
    load_beside(input_path, sink, beside);
    failed = failed || sink.failed() || fflush(staged) != 0;

    char path[EXPORT_PATH_SIZE];
    if (!choose_export_path(name, path)) {
        fclose(staged);
        return;
    }
    printf("\nINFO: Schreibe Datei %s...\n", path);
    FILE *out = fopen(path, "w");
    if (out == nullptr) {
        printf("ERROR: Kann Datei '%s' nicht erstellen!\n", path);
        fclose(staged);
        return;
    }
    // What was staged before a failed write is written all the same, as a
    // direct write would have left it.
    if (failed)
        copy_staged(staged, out);
    else if (!place_staged(staged, path, out))
        failed = true;
    if (fclose(out) != 0)
        failed = true;
    fclose(staged);
    if (failed) {
        printf("ERROR: Fehler beim Schreiben der Datei '%s'!\n", path);
        return;
    }
    printf("INFO: %d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n",
           sink.rows(), path);
}
