/*
 * Shared helpers for fuzz targets: they abort on a failed check, swap standard input and output
 * for memory files, keep a scratch directory and watch the streams opened through fopen. The
 * memory files and the directory are made on first use and kept for later inputs, so each use must
 * first clear what the last one left. Tracking runs from begin to end, and the fopen and fclose
 * wrappers update one list between them under a single mutex.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

void
fuzz_fail(const char *reason)
{
    fprintf(stderr, "FUZZ CHECK FAILED: %s\n", reason);
    fflush(stderr);
    abort();
}

void
fuzz_silence_stdout()
{
    // Only the exact value 1 keeps the output; unset or anything else silences it.
    const char *keep = getenv("QUENDRIL_FUZZ_STDOUT");
    if (keep != nullptr && strcmp(keep, "1") == 0)
        return;
    if (freopen("/dev/null", "w", stdout) == nullptr)
        fuzz_fail("cannot send standard output to /dev/null");
}

namespace {

int
memory_file(const char *name)
{
    int fd = memfd_create(name, 0);
    if (fd < 0)
        fuzz_fail("memfd_create failed");
    return fd;
}

void
write_all(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            fuzz_fail("write failed");
        p += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

void
fuzz_set_stdin(const uint8_t *data, size_t size)
{
    static int input_fd = -1;
    static char input_path[64];
    if (input_fd < 0) {
        input_fd = memory_file("fuzz-stdin");
        snprintf(input_path, sizeof input_path, "/proc/self/fd/%d", input_fd);
    }
    // Truncating does not move the offset. Without the seek, a 5-byte input after a 100-byte one
    // would land at offset 100, behind 100 zero bytes.
    if (ftruncate(input_fd, 0) != 0 || lseek(input_fd, 0, SEEK_SET) != 0)
        fuzz_fail("cannot reset the input file");
    write_all(input_fd, data, size);
    // A fresh open file, read from its start: a seek on the old stream could
    // be answered from stdio's buffer of the previous input.
    if (freopen(input_path, "r", stdin) == nullptr)
        fuzz_fail("cannot reopen standard input");
}

std::string
fuzz_capture_stdout(const std::function<void()> &fn)
{
    static int capture_fd = -1;
    if (capture_fd < 0)
        capture_fd = memory_file("fuzz-stdout");
    if (ftruncate(capture_fd, 0) != 0 || lseek(capture_fd, 0, SEEK_SET) != 0)
        fuzz_fail("cannot reset the capture file");
    // Text buffered earlier must go to the old target, or it would show up in the capture.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(capture_fd, STDOUT_FILENO) < 0)
        fuzz_fail("cannot redirect standard output");
    // An exception here would skip the restore below, leaving standard output on the capture file
    // and the saved descriptor open.
    fn();
    // Must come before the restore, while descriptor 1 still leads to the capture file.
    fflush(stdout);
    if (dup2(saved, STDOUT_FILENO) < 0)
        fuzz_fail("cannot restore standard output");
    close(saved);
    std::string text;
    char buf[4096];
    ssize_t n;
    if (lseek(capture_fd, 0, SEEK_SET) != 0)
        fuzz_fail("cannot rewind the capture file");
    while ((n = read(capture_fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

namespace {

// Empty until the directory is made, so it doubles as the flag for that.
char scratch[64];

void
remove_scratch_dir()
{
    DIR *dir = opendir(scratch);
    if (dir == nullptr)
        return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        char path[512];
        snprintf(path, sizeof path, "%s/%s", scratch, entry->d_name);
        unlink(path);
    }
    closedir(dir);
    rmdir(scratch);
}

}  // namespace

const char *
fuzz_scratch_dir()
{
    if (scratch[0] == '\0') {
        snprintf(scratch, sizeof scratch, "/tmp/quendril-fuzz-XXXXXX");
        // mkdtemp replaces the X characters in place, so scratch then holds the real name.
        if (mkdtemp(scratch) == nullptr)
            fuzz_fail("mkdtemp failed");
        atexit(remove_scratch_dir);
    }
    return scratch;
}

void
fuzz_write_file(const char *path, const void *data, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        fuzz_fail("cannot create a scratch file");
    write_all(fd, data, size);
    close(fd);
}

// ---- tracking of the program's open files ----

namespace {

// The loader opens and closes its files on the pipeline's threads.
std::mutex tracked_lock;
constexpr int MAX_TRACKED = 64;
// The first tracked_count slots hold the open streams, in no fixed order.
FILE *tracked[MAX_TRACKED];
int tracked_count = 0;
bool tracking = false;
bool confine = false;

}  // namespace

// Linked with -Wl,--wrap=fopen,--wrap=fclose: the program's calls land here,
// the __real_ names reach the C library.
extern "C" {
FILE *__real_fopen(const char *path, const char *mode);
int __real_fclose(FILE *f);

FILE *__wrap_fopen(const char *path, const char *mode);
int __wrap_fclose(FILE *f);

FILE *
__wrap_fopen(const char *path, const char *mode)
{
    std::lock_guard<std::mutex> guard(tracked_lock);
    bool writes = strpbrk(mode, "wa+") != nullptr;
    // "out.csv" passes, while "/tmp/out.csv" and "../out.csv" are refused; reading is never
    // confined.
    if (tracking && confine && writes && strchr(path, '/') != nullptr) {
        errno = EACCES;
        return nullptr;
    }
    FILE *f = __real_fopen(path, mode);
    if (tracking && f != nullptr) {
        if (tracked_count == MAX_TRACKED)
            fuzz_fail("the program holds more files open than are tracked");
        tracked[tracked_count++] = f;
    }
    return f;
}

int
__wrap_fclose(FILE *f)
{
    // Held across the real close too: the C library may reuse the address for a new stream, which
    // must not meet its old entry.
    std::lock_guard<std::mutex> guard(tracked_lock);
    for (int i = 0; i < tracked_count; i++) {
        if (tracked[i] == f) {
            // The last entry fills the gap: with three tracked and i at 0, slot 2 moves to slot 0
            // and two remain.
            tracked[i] = tracked[--tracked_count];
            break;
        }
    }
    return __real_fclose(f);
}
}

void
fuzz_begin_tracking(bool confine_writes)
{
    std::lock_guard<std::mutex> guard(tracked_lock);
    // Drops entries left by a run that never reached the end call.
    tracked_count = 0;
    tracking = true;
    confine = confine_writes;
}

void
fuzz_end_tracking_expect_closed()
{
    std::lock_guard<std::mutex> guard(tracked_lock);
    tracking = false;
    if (tracked_count != 0)
        fuzz_fail("a file opened by the program is still open after it returned");
}
