// A whole interactive session over a small fixed log: the input is the
// operator's standard input, byte for byte. An input that begins with the
// byte 0x01 runs over the same lines repeated to 1001 entries instead, which
// makes the data menu ask before it lists them all and grows the store; that
// byte is not part of the session's input. Every session ends, by choice 4,
// by q (the fuzz build's process end throws back here) or at the end of the
// input, which the console treats as q.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "annotate/annotator.h"
#include "command_line.h"
#include "filter/filter_set.h"
#include "filter_set_check.h"
#include "fuzz_support.h"
#include "input/store/entry_store.h"
#include "run_as_program.h"
#include "verbose.h"

namespace {

int home_dir = -1;
char large_log[128];

constexpr unsigned char LARGE_LOG_MARK = 0x01;
constexpr int LARGE_LOG_ENTRIES = 1001;

// Writes the fixture's lines over and over until there are
// LARGE_LOG_ENTRIES of them.
void
write_large_log()
{
    FILE *in = fopen(QUENDRIL_FUZZ_CONSOLE_LOG, "r");
    if (in == nullptr)
        fuzz_fail("cannot read the console fixture");
    std::string lines;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        lines.append(buf, n);
    fclose(in);
    std::string text;
    int count = 0;
    for (size_t at = 0; count < LARGE_LOG_ENTRIES; count++) {
        size_t end = lines.find('\n', at);
        text.append(lines, at, end - at + 1);
        at = end + 1 < lines.size() ? end + 1 : 0;
    }
    snprintf(large_log, sizeof large_log, "%s/large.log", fuzz_scratch_dir());
    fuzz_write_file(large_log, text.data(), text.size());
}

// An export writes "<name>.csv" into the working directory, which is the
// scratch directory; the files of one session are removed before the next.
void
remove_exports()
{
    DIR *dir = opendir(".");
    if (dir == nullptr)
        fuzz_fail("cannot list the scratch directory");
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr)
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 &&
            strcmp(entry->d_name, "large.log") != 0)
            unlink(entry->d_name);
    closedir(dir);
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    fuzz_run_as_program();
    home_dir = open(".", O_RDONLY | O_DIRECTORY);
    if (home_dir < 0)
        fuzz_fail("cannot open the working directory");
    write_large_log();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Only the session runs in the scratch directory: libFuzzer's own paths
    // may be relative to the directory it was started in.
    if (chdir(fuzz_scratch_dir()) != 0)
        fuzz_fail("cannot enter the scratch directory");
    memset(&filters, 0, sizeof filters);
    flag_verbose = 0;
    suspicious_patterns_count = 0;
    cleanup_memory();
    char program[] = "quendril";
    char small_log[] = QUENDRIL_FUZZ_CONSOLE_LOG;
    char interactive[] = "-i";
    char *argv[] = {program, small_log, interactive, nullptr};
    if (size > 0 && data[0] == LARGE_LOG_MARK) {
        argv[1] = large_log;
        data++;
        size--;
    }
    fuzz_set_stdin(data, size);

    fuzz_begin_tracking(true);
    try {
        if (run_quendril(3, argv) != 0)
            fuzz_fail("an interactive session over a loaded log must end with status 0");
    } catch (const ProcessEnded &end) {
        if (end.status != 0) {
            fprintf(stderr, "process end with status %d\n", end.status);
            fuzz_fail("quitting the console must end with status 0");
        }
    }
    fuzz_end_tracking_expect_closed();
    if (max_entries != 0 || total_entries != 0)
        fuzz_fail("the session must free the store on every way out");
    fuzz_check_filter_set(filters);
    remove_exports();
    if (fchdir(home_dir) != 0)
        fuzz_fail("cannot go back to the working directory");
    return 0;
}
