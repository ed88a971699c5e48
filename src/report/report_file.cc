// The page is made whole in memory first (it holds aggregates only, a few
// hundred kilobytes at most), then written to a staged file in the target's
// directory and renamed over the target. Where a rename would not keep what
// a direct write keeps (a file with other names, another owner, extended
// attributes such as an access list, or no regular file such as a device),
// the staged page is copied into the target instead, once all of it was
// staged.
#include "report/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "annotate/annotator.h"
#include "filter/filter_echo.h"
#include "report/html_page.h"

namespace {

char staged_path[PATH_MAX + 32];
volatile sig_atomic_t staged_exists = 0;

extern "C" void
remove_staged_report_on_signal(int sig)
{
    if (staged_exists)
        unlink(staged_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Removes the staged file on every way out of the write, a signal included.
class StagedReport {
public:
    StagedReport()
    {
        old_int_ = signal(SIGINT, remove_staged_report_on_signal);
        old_term_ = signal(SIGTERM, remove_staged_report_on_signal);
    }
    ~StagedReport()
    {
        if (staged_exists) {
            staged_exists = 0;
            unlink(staged_path);
        }
        signal(SIGINT, old_int_);
        signal(SIGTERM, old_term_);
    }
    StagedReport(const StagedReport &) = delete;
    StagedReport &operator=(const StagedReport &) = delete;

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

bool
write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string
directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Where a write to path lands: the path itself, or the file a link leads to.
std::string
resolved_target(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            std::string target = real;
            free(real);
            return target;
        }
    }
    return path;
}

// Copies the page into the existing file at path, keeping its inode.
bool
write_in_place(const std::string &path, const std::string &page)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, page.data(), page.size());
    if (close(fd) != 0)
        ok = false;
    return ok;
}

}  // namespace

std::string
report_path(const char *file)
{
    std::string path = file;
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= base)
        path += ".html";
    return path;
}

bool
write_report_file(const std::string &path, const std::string &page)
{
    StagedReport guard;
    std::string target = resolved_target(path);
    std::string pattern = directory_of(target) + "/.quendril-report-XXXXXX";
    if (pattern.size() >= sizeof staged_path) {
        fprintf(stderr, "ERROR: Kann Bericht '%s' nicht erstellen!\n", path.c_str());
        return false;
    }
    memcpy(staged_path, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemp(staged_path);
    if (fd < 0) {
        fprintf(stderr, "ERROR: Kann Bericht '%s' nicht erstellen!\n", path.c_str());
        return false;
    }
    staged_exists = 1;

    // The page gets the mode a new file gets, or the one the target has.
    struct stat existing;
    bool exists = stat(target.c_str(), &existing) == 0;
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = write_all(fd, page.data(), page.size()) && fchmod(fd, mode) == 0;
    struct stat own;
    bool same_owner = fstat(fd, &own) == 0 && exists && own.st_uid == existing.st_uid &&
                      own.st_gid == existing.st_gid;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "ERROR: Fehler beim Schreiben des Berichts '%s'!\n", path.c_str());
        return false;
    }
    bool renamed = false;
    bool plain = exists && S_ISREG(existing.st_mode) && existing.st_nlink == 1 && same_owner &&
                 listxattr(target.c_str(), nullptr, 0) <= 0;
    if (!exists || plain) {
        renamed = rename(staged_path, target.c_str()) == 0;
        if (renamed)
            staged_exists = 0;
    }
    if (!renamed && !(exists && write_in_place(target, page))) {
        if (exists)
            fprintf(stderr, "ERROR: Fehler beim Schreiben des Berichts '%s'!\n", path.c_str());
        else
            fprintf(stderr, "ERROR: Kann Bericht '%s' nicht erstellen!\n", path.c_str());
        return false;
    }
    return true;
}

bool
write_html_report(const char *file, ReportSink &sink, const char *input_path)
{
    // What the mode printed stands before the report's line, also where
    // both streams go to one file.
    fflush(stdout);
    if (file[0] == '\0') {
        fputs("ERROR: --report= braucht einen Dateinamen, es wird kein Bericht geschrieben.\n", stderr);
        return false;
    }
    std::string path = report_path(file);
    ReportRun run;
    run.input_path = input_path;
    run.suspicious_patterns = suspicious_patterns_count;
    char *text = nullptr;
    size_t size = 0;
    FILE *args = open_memstream(&text, &size);
    if (args != nullptr) {
        write_filter_args(args);
        fclose(args);
        run.filter_args.assign(text, size);
        free(text);
        // The echo's closing blank and line break are no part of the arguments.
        while (!run.filter_args.empty() && (run.filter_args.back() == '\n' || run.filter_args.back() == ' '))
            run.filter_args.pop_back();
    }
    std::string page = render_report_page(sink.finish(), run);
    if (!write_report_file(path, page))
        return false;
    fprintf(stderr, "INFO: HTML-Bericht nach '%s' geschrieben.\n", path.c_str());
    return true;
}
