// The parallel load seen from outside: whatever the block size and the number
// of threads, the same entries and the same messages in the same order; and
// what a failed read, a malformed line and a bad thread setting leave behind.
#include "input/read/log_loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "input/format/line_reading.h"
#include "input/store/entry_store.h"
#include "test_support.h"
#include "verbose.h"

// ---- a read that fails part-way ----
//
// The test binary is linked with --wrap=fread: every fread goes through here.
// Once armed for a file, the reads of that file hand out its first bytes and
// then fail for real (its descriptor is turned into a directory's, which
// cannot be read), as a disk that breaks part-way would.

extern "C" size_t __real_fread(void *ptr, size_t size, size_t count, FILE *stream);
// The C linkage declared here carries over to the definition below, which is written without
// extern "C". With a C++ name the definition would not be the symbol that the linker redirects
// fread to.
extern "C" size_t __wrap_fread(void *ptr, size_t size, size_t count, FILE *stream);

namespace {

// State of the simulated failure. The file is known by device and inode because fread is given a
// stream and no path.
struct ReadFailure {
    // Stays set after the failure has happened; TearDown clears it by assigning a fresh object.
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    size_t left = 0;  // bytes still handed out before the failure
    // The stream already made unbuffered, so that this is done once per opened stream.
    FILE *stream = nullptr;
};
// A single object: arming a second file replaces the first.
ReadFailure read_failure;

// Compares the file now behind the descriptor. After the descriptor has been turned into that of
// "/", this no longer matches, and later reads go straight to the real fread, which keeps failing.
bool
is_failing_file(FILE *stream)
{
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && st.st_dev == read_failure.device &&
           st.st_ino == read_failure.inode;
}

// Reads of path fail after its first bytes; 0 fails the first read.
void
fail_reads_after(const std::string &path, size_t bytes)
{
    struct stat st;
    // A failed ASSERT leaves only this helper, so read_failure stays as it was and the calling
    // test goes on.
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The null stream makes the next read set up its stream again, even when a new FILE happens to
    // have the address of an earlier one.
    read_failure = ReadFailure{true, st.st_dev, st.st_ino, bytes, nullptr};
}

}  // namespace

size_t
__wrap_fread(void *ptr, size_t size, size_t count, FILE *stream)
{
    // The limit is counted in bytes, which equals the item count only when size is 1; calls with
    // another item size pass through untouched.
    if (!read_failure.armed || size != 1 || !is_failing_file(stream))
        return __real_fread(ptr, size, count, stream);
    if (read_failure.stream != stream) {
        // Unbuffered, so that stdio reads no further ahead than asked.
        setvbuf(stream, nullptr, _IONBF, 0);
        read_failure.stream = stream;
    }
    // A read from a directory descriptor fails, so the stream gets its error flag and the caller
    // sees a real failure, not an end of file.
    if (read_failure.left == 0) {
        int dir = open("/", O_RDONLY | O_DIRECTORY);
        // Replaces what the descriptor refers to while its number stays valid, so the caller can
        // still close the stream as usual. The extra descriptor is closed right after.
        dup2(dir, fileno(stream));
        close(dir);
        return __real_fread(ptr, size, count, stream);
    }
    // With 10 bytes left and 4096 asked for, this returns 10 with neither the error nor the
    // end-of-file flag set; the failure comes at the next call. Asking for no more than is left
    // also keeps the true end from being noticed when left is the whole file size.
    size_t got = __real_fread(ptr, 1, std::min(count, read_failure.left), stream);
    read_failure.left -= got;
    return got;
}

namespace {

// 99 bytes with its line break. Its entry carries no label, so label counts in these tests come
// from the other lines.
const std::string L1 = "203.0.113.7 - - [17/May/2025:10:05:03 +0200] \"GET /index.html HTTP/1.1\" 200 5120 "
                       "\"-\" \"Mozilla/5.0\"\n";
// 118 bytes, ending in \r\n: the carriage return must not end up in the user agent. Its entry gets
// three labels: Git Access, Scanner/Bot and Blocked Access.
const std::string L2 = "198.51.100.23 - - [17/May/2025:10:05:04 +0200] \"GET /.git/config HTTP/1.1\" 403 162 "
                       "\"https://a.example/\" \"curl/8.5.0\"\r\n";
// Without a final line break.
const std::string L3 =
    "192.0.2.8 - - [18/May/2025:23:59:59 -0130] \"PROPFIND /x HTTP/1.1\" 207 0 \"-\" \"sqlmap/1.7\"";
// 23 bytes with the line break, which the error message repeats as part of the line.
const std::string BAD = "this is not a log line\n";

// Text rather than numbers because the values go straight into QUENDRIL_THREADS.
const char *const THREAD_COUNTS[] = {"1", "8"};

// Every field of every entry but the clock time of parsing, one line each.
std::string
describe_entries()
{
    // The parse time is left out because it would differ between two loads of the same file.
    // Numbers are not padded, so 10:05:04 appears as 10:5:4 in the expected strings.
    std::ostringstream out;
    for (int32_t i = 0; i < total_entries; i++) {
        const Entry &e = entry_at(i);
        LogTime t = e.time();
        out << e.ip_address() << '|' << e.method() << '|' << e.url_path() << '|' << e.referrer() << '|'
            << e.user_agent() << '|' << e.status_code() << '|' << e.bytes_sent() << '|' << t.day << '.'
            << t.month << '.' << t.year << ' ' << t.hour << ':' << t.minute << ':' << t.second << '|'
            << e.source_file() << '|' << e.annotation() << '|' << e.zone_offset() << '\n';
    }
    return out.str();
}

// Both parts are copies as text, so they remain comparable after the next load has refilled the
// store.
struct Loaded {
    std::string out;
    std::string entries;
};

// Runs each load with a chosen block size and thread count. Both are process-wide, one through the
// environment, so the fixture saves the caller's thread setting and puts it back.
class ParallelLoad : public testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into saved_threads because a later setenv may overwrite what this
        // pointer refers to. had_threads keeps an unset variable apart from an empty one.
        const char *threads = getenv("QUENDRIL_THREADS");
        had_threads = threads != nullptr;
        if (had_threads)
            saved_threads = threads;
        // A threadsafe death test runs the test again in a new process; that
        // process must find the same files under the same names.
        if (const char *shared = getenv("QUENDRIL_TEST_DIR")) {
            dir = shared;
        } else {
            dir = make_temp_dir();
            // Set for the child process, which inherits the environment and then takes the branch
            // above.
            setenv("QUENDRIL_TEST_DIR", dir.c_str(), 1);
        }
        reset_run_state();
    }
    void TearDown() override
    {
        // Disarms the wrapper; otherwise a later file that gets the same inode could fail as well.
        read_failure = ReadFailure{};
        set_load_block_size(0);
        if (had_threads)
            setenv("QUENDRIL_THREADS", saved_threads.c_str(), 1);
        else
            unsetenv("QUENDRIL_THREADS");
        reset_run_state();
        // Without this the next test would take over the name of the directory deleted below
        // instead of making its own.
        unsetenv("QUENDRIL_TEST_DIR");
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }

    // Loads path afresh with the given block size (0: the default) and
    // thread count.
    static Loaded load(const std::string &path, size_t block, const char *threads, bool verbose = false)
    {
        // The reset goes first so that it cannot undo the settings made below. It does not touch
        // an armed read failure, which is private to this file, so fail_reads_after may be called
        // before load.
        reset_run_state();
        flag_verbose = verbose ? 1 : 0;
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(block);
        Loaded run;
        run.out = capture_stdout([&] { load_log_file(path.c_str()); });
        // Taken at once, since the store holds only the latest load.
        run.entries = describe_entries();
        return run;
    }

    // Runs a load that must end the process with status 1 and returns what
    // it printed.
    std::string load_to_the_end(const std::string &path, size_t block, const char *threads, bool verbose = false)
    {
        // The load ends in a child process whose memory is lost, so its output goes through a file
        // that the parent reads afterwards.
        std::string printed = dir + "/printed";
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(block);
        // Verbosity is set inside the statement and so changes only the child. abort ends the
        // child by a signal, not with status 1, so a failed redirection cannot pass for the
        // expected exit. The empty pattern accepts any text on standard error.
        EXPECT_EXIT(
            {
                flag_verbose = verbose ? 1 : 0;
                if (freopen(printed.c_str(), "w", stdout) == nullptr)
                    abort();
                load_log_file(path.c_str());
            },
            testing::ExitedWithCode(1), "");
        // A child that runs the test again executes only its own death test and passes over the
        // others. There this returns whatever the file holds at that moment, so a caller must not
        // stop on the content.
        return read_file(printed);
    }

    std::string dir;
    bool had_threads = false;
    std::string saved_threads;
};

TEST_F(ParallelLoad, LoadsTheSameWhereverTheBlocksCutTheLines)
{
    write_file(dir + "/access.log", L1 + L2 + L3);
    write_file(dir + "/access.log.1", "");
    // The member break falls between two lines, and the text ends without a line break, as in
    // access.log.
    write_file(dir + "/access.log.2.gz", gzip(L1 + L2) + gzip(L3));
    // The default block size and one thread give the result that every other run is measured
    // against.
    Loaded reference = load(dir, 0, "1");
    EXPECT_EQ(sorted_lines("WARNING: Überspringe Datei ., unerwartete Dateisignatur\n"
                           "WARNING: Überspringe Datei .., unerwartete Dateisignatur\n"
                           "INFO: Lade Datei: " + dir + "/access.log\n"
                           "  -> 3 Einträge aus dieser Datei geladen.\n"
                           "INFO: Lade Datei: " + dir + "/access.log.1\n"
                           "  -> 0 Einträge aus dieser Datei geladen.\n"
                           "INFO: Dekomprimiere Datei: " + dir + "/access.log.2.gz\n"
                           " -> 3 Einträge aus dieser Datei geladen.\n"
                           "INFO: Insgesamt 3 .log Dateien verarbeitet.\n"
                           "INFO: Erfolgreich 6 Einträge insgesamt geladen.\n"),
              sorted_lines(reference.out));
    // Checked against literal text first, because a mistake shared by all runs would not show when
    // they are only compared with each other.
    EXPECT_NE(std::string::npos,
              reference.entries.find("198.51.100.23|GET|/.git/config|https://a.example/|curl/8.5.0|403|162|17.5.2025 "
                                     "10:5:4|" + dir + "/access.log|Git Access,Scanner/Bot,Blocked Access|"))
        << reference.entries;
    // L3 has no line break at its end and still counts as an entry when the file was read to its
    // end.
    EXPECT_NE(std::string::npos, reference.entries.find("192.0.2.8|PROPFIND|/x|-|sqlmap/1.7|207|0|18.5.2025 23:59:59|" +
                                                        dir + "/access.log.2.gz|Scanner/Bot,Rare Method|"))
        << reference.entries;

    // Every block size up to a whole line and more puts a read boundary at
    // every position of the first line, and at many of the others.
    for (size_t block = 1; block <= L1.size() + L2.size() + 2; block++) {
        // Block sizes run from 1 to 99 + 118 + 2 = 219, each with both thread counts.
        for (const char *threads : THREAD_COUNTS) {
            Loaded run = load(dir, block, threads);
            // Compared unsorted: the directory does not change between loads, so its listing order
            // holds and the messages must come in the same order too. ASSERT stops at the first
            // difference instead of reporting hundreds.
            ASSERT_EQ(reference.out, run.out) << "block " << block << ", threads " << threads;
            ASSERT_EQ(reference.entries, run.entries) << "block " << block << ", threads " << threads;
        }
    }
}

TEST_F(ParallelLoad, GrowsTheStoreAtTheSameEntriesWhateverTheBlocks)
{
    std::string log;
    // 1101 is one more than the second capacity, so the store grows twice: at entry 1001 from 1000
    // to 1100, and at entry 1101 to 1210.
    for (int i = 0; i < 1101; i++)
        log += i % 7 == 0 ? L2 : L1;
    std::string path = dir + "/access.log";
    write_file(path, log);
    Loaded reference = load(path, 0, "1", true);
    // Sizes are capacity times 9024, such as 1100 * 9024 = 9926400. L2 stands at every index
    // divisible by 7 from 0 to 1099, 158 times, and its three labels each give the 474 patterns.
    EXPECT_EQ("DEBUG: Einzelne Datei erkannt: " + path + "\n"
              "INFO: Lade Datei: " + path + "\n"
              "DEBUG: Dynamische Speichererweiterung von 1000 auf 1100 Einträge um Faktor 1.100000\n"
              "DEBUG: Speicher erfolgreich erweitert auf 9926400 Bytes\n"
              "DEBUG: Dynamische Speichererweiterung von 1100 auf 1210 Einträge um Faktor 1.100000\n"
              "DEBUG: Speicher erfolgreich erweitert auf 10919040 Bytes\n"
              "  -> 1101 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 1101 Einträge insgesamt geladen.\n"
              "DEBUG: Prüfe 1101 Einträge auf verdächtige Muster...\n"
              "DEBUG: Analyse abgeschlossen. 474 verdächtige Muster erkannt.\n"
              "DEBUG: Aktueller Speicherverbrauch: 10919040 Bytes für 1210 Einträge\n",
              reference.out);
    // Shorter than a line, still shorter, exactly one L1, many lines, and the default. The growth
    // messages must stay between the file's opening line and its count line in each case.
    for (size_t block : {size_t{7}, size_t{64}, L1.size(), size_t{4096}, size_t{0}}) {
        for (const char *threads : THREAD_COUNTS) {
            Loaded run = load(path, block, threads, true);
            EXPECT_EQ(reference.out, run.out) << "block " << block << ", threads " << threads;
            EXPECT_EQ(reference.entries, run.entries) << "block " << block << ", threads " << threads;
        }
    }
}

TEST_F(ParallelLoad, ReadsAOneMegabyteLineWholeInAnyBlocks)
{
    std::string path = dir + "/access.log";
    // 1048577 characters with the slash, so in blocks of 7 bytes this one line spans about 150000
    // blocks.
    std::string target = "/" + std::string(1 << 20, 'a');
    write_file(path, L1 + "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET " + target +
                         " HTTP/1.1\" 414 0 \"-\" \"UA\"\n" + L1);
    for (size_t block : {size_t{7}, size_t{4096}, size_t{0}}) {
        for (const char *threads : THREAD_COUNTS) {
            Loaded run = load(path, block, threads);
            EXPECT_EQ("INFO: Lade Datei: " + path + "\n  -> 3 Einträge aus dieser Datei geladen.\n"
                      "INFO: Erfolgreich 3 Einträge insgesamt geladen.\n",
                      run.out)
                << "block " << block << ", threads " << threads;
            // An ASSERT, because the checks below read the entry at index 1.
            ASSERT_EQ(3, total_entries);
            // The stored path is cut to 8191 characters, while the agent and status behind the
            // long target show that the line was joined and parsed as a whole.
            EXPECT_EQ(8191u, strlen(entry_at(1).url_path()));
            EXPECT_STREQ("UA", entry_at(1).user_agent());
            EXPECT_EQ(414, entry_at(1).status_code());
        }
    }
}

TEST_F(ParallelLoad, EndsAtAMalformedLineWhereverTheBlocksFall)
{
    std::string plain = dir + "/access.log";
    std::string packed = dir + "/access.log.gz";
    write_file(plain, L1 + L1 + BAD + L1 + L1);
    write_file(packed, gzip(L1 + L1 + BAD + L1 + L1));
    // The process ends inside the file, so there is neither a count line nor a total. The last
    // line reports the store at its first capacity, 1000 * 9024 bytes.
    const std::string message = "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
                                "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format "
                                "haben:\n[DD/MMM/YYYY:HH:MM:SS +0000]\nLogeintrag: " + BAD + "\n"
                                "\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n";
    // Inside one block, right after a boundary, ending a block, and cut
    // everywhere.
    const size_t blocks[] = {0, 2 * L1.size(), 2 * L1.size() + BAD.size(), 1};
    // For the plain file, 198 bytes end the first block after two good lines, so the bad one opens
    // the second block; 221 bytes end the first block with the bad line's own break.
    for (size_t block : blocks) {
        for (const char *threads : THREAD_COUNTS) {
            EXPECT_EQ("INFO: Lade Datei: " + plain + "\n" + message, load_to_the_end(plain, block, threads))
                << "block " << block << ", threads " << threads;
            EXPECT_EQ("INFO: Dekomprimiere Datei: " + packed + "\n" + message,
                      load_to_the_end(packed, block, threads))
                << "block " << block << ", threads " << threads;
        }
    }
}

// Lines are numbered in their file wherever the blocks cut it: the skipped
// ones, of which the first ten are named, and the one that ends a run.
TEST_F(ParallelLoad, NumbersRefusedLinesInTheirFileWhereverTheBlocksFall)
{
    std::string plain = dir + "/access.log", packed = dir + "/access.log.gz";
    std::string log;
    std::vector<int> bad_lines;
    for (int n = 1; n <= 40; n++) {
        bool bad = n % 3 == 0 || n == 40;
        log += bad ? (n % 2 == 0 ? std::string("\n") : BAD) : L1;
        if (bad)
            bad_lines.push_back(n);
    }
    write_file(plain, log);
    write_file(packed, gzip(log));
    int skipped = static_cast<int>(bad_lines.size());
    // Has to survive the reset inside load, so it is switched off by hand after the loop.
    set_skip_malformed(true);
    for (const std::string &path : {plain, packed}) {
        std::string expected;
        for (size_t i = 0; i < 10; i++)
            expected += "WARNING: Überspringe fehlerhafte Zeile " + path + ":" + std::to_string(bad_lines[i]) + ": " +
                        (bad_lines[i] % 2 == 0 ? "" : "this is not a log line") + "\n";
        expected += "WARNING: " + std::to_string(skipped) + " fehlerhafte Zeilen in " + path + " übersprungen.\n";
        for (size_t block : {size_t{1}, size_t{7}, L1.size(), size_t{0}}) {
            for (const char *threads : THREAD_COUNTS) {
                // The warnings go to standard error, while load captures standard output
                // separately.
                std::string err = capture_stderr([&] { load(path, block, threads); });
                EXPECT_EQ(expected, err) << path << ", block " << block << ", threads " << threads;
                EXPECT_EQ(40 - skipped, total_entries);
                // The count is that of the last load: it stays at 14 and does not add up over the
                // loop.
                EXPECT_EQ(skipped, skipped_lines());
            }
        }
    }
    set_skip_malformed(false);

    write_file(plain, L1 + L1 + L1 + L1 + L1 + BAD + L1);
    std::string printed = dir + "/stderr";
    for (size_t block : {size_t{1}, size_t{7}, size_t{0}}) {
        for (const char *threads : THREAD_COUNTS) {
            setenv("QUENDRIL_THREADS", threads, 1);
            set_load_block_size(block);
            // Not done with load_to_the_end, since here standard error is wanted in the file.
            // Standard output is thrown away.
            EXPECT_EXIT(
                {
                    if (freopen(printed.c_str(), "w", stderr) == nullptr ||
                        freopen("/dev/null", "w", stdout) == nullptr)
                        abort();
                    load_log_file(plain.c_str());
                },
                testing::ExitedWithCode(1), "");
            EXPECT_EQ("ERROR: Unerwartetes Log-Format in Datei '" + plain + "', Zeile 6.\n", read_file(printed))
                << "block " << block << ", threads " << threads;
        }
    }
}

// The -v lines of the store's growth while it makes room for lines from + 1
// to to, and the capacity it then has.
std::string
growth_lines(int from, int to, int *capacity)
{
    std::string out;
    // The store starts with room for 1000 entries, and each step is the old capacity times 1.1 cut
    // to a whole number: 1000, 1100, 1210, 1331.
    int cap = 1000;
    // A store that is exactly full does not grow: for to = 1000 nothing is added and the capacity
    // stays 1000.
    while (cap < to) {
        int next = static_cast<int>(cap * 1.1);
        // Steps taken before line from + 1 are followed but not printed. With from 1100 and to
        // 1101, the step from 1000 to 1100 is silent and only the one from 1100 to 1210 is
        // written.
        if (cap >= from)
            out += "DEBUG: Dynamische Speichererweiterung von " + std::to_string(cap) + " auf " +
                   std::to_string(next) + " Einträge um Faktor 1.100000\n"
                   "DEBUG: Speicher erfolgreich erweitert auf " + std::to_string(next * 9024LL) + " Bytes\n";
        cap = next;
    }
    *capacity = cap;
    return out;
}

TEST_F(ParallelLoad, GrowsTheStoreForTheMalformedLineToo)
{
    // The names in the order the system lists them: the first holds the good
    // lines, the malformed line opens the second.
    std::string nested = dir + "/nginx";
    // A death test's process runs the test again and finds the directory.
    ASSERT_TRUE(mkdir(nested.c_str(), 0700) == 0 || errno == EEXIST);
    // Created empty only to learn the listing order; the contents are written later under the same
    // names, which leaves the order as it is.
    write_file(nested + "/one.log", "");
    write_file(nested + "/two.log", "");
    std::vector<std::string> names;
    DIR *listing = opendir(nested.c_str());
    ASSERT_NE(nullptr, listing);
    while (struct dirent *e = readdir(listing)) {
        // Leaves out "." and "..".
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    }
    closedir(listing);
    ASSERT_EQ(2u, names.size());

    const std::string head = "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
                             "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format "
                             "haben:\n[DD/MMM/YYYY:HH:MM:SS +0000]\nLogeintrag: ";
    std::string plain = dir + "/access.log";
    std::string packed = dir + "/access.log.gz";
    // Below the first step, and at three steps of the capacity.
    for (int good : {999, 1000, 1100, 1210}) {
        std::string lines;
        for (int i = 0; i < good; i++)
            lines += L1;
        // An empty line is refused by the built-in parser just like any other text that is not a
        // log line.
        for (const std::string bad : {"\n", "garbage\n"}) {
            int capacity = 0;
            // Room is made for the refused line before it is refused: 1000 good lines would fit
            // the first capacity, but the bad one after them makes it 1100.
            std::string grown = growth_lines(0, good + 1, &capacity);
            std::string tail = head + bad + "\nDEBUG: Programmende. Speicher wird freigegeben und mit NULL "
                               "überschrieben.\n\nDEBUG: " + std::to_string(capacity * 9024LL) +
                               " Bytes Speicher werden freigegeben\n";
            write_file(plain, lines + bad + L1);
            write_file(packed, gzip(lines + bad + L1));
            // The first file fills the store to exactly good entries, so the step caused by the
            // bad line must be printed under the second file's opening line.
            write_file(nested + "/" + names[0], lines);
            write_file(nested + "/" + names[1], bad + L1);
            int unused = 0;
            for (const char *threads : THREAD_COUNTS) {
                std::string where = std::to_string(good) + " lines, threads " + threads;
                EXPECT_EQ("DEBUG: Einzelne Datei erkannt: " + plain + "\nINFO: Lade Datei: " + plain + "\n" + grown +
                              tail,
                          load_to_the_end(plain, 64, threads, true))
                    << where;
                EXPECT_EQ("DEBUG: Einzelne Datei erkannt: " + packed + "\nINFO: Dekomprimiere Datei: " + packed +
                              "\n" + grown + tail,
                          load_to_the_end(packed, 0, threads, true))
                    << where;
                std::string printed = load_to_the_end(nested, 0, threads, true);
                std::string second = "INFO: Lade Datei: " + nested + "/" + names[1] + "\n";
                // Not an assertion: the process of a later death test runs
                // this again and finds another file's output here.
                size_t at = printed.find(second);
                // Only the growth that belongs to the second file: none for 999 good lines, one
                // step for 1000, 1100 and 1210.
                EXPECT_EQ(second + growth_lines(good, good + 1, &unused) + tail,
                          printed.substr(at == std::string::npos ? 0 : at))
                    << where;
            }
            // The free report is printed without -v too.
            std::string free_report = "\n\nDEBUG: " + std::to_string(capacity * 9024LL) +
                                      " Bytes Speicher werden freigegeben\n";
            // Just the end of the output is compared. The min keeps the start index from wrapping
            // below zero when the output is shorter than the report.
            std::string quiet = load_to_the_end(plain, 0, "8");
            EXPECT_EQ(free_report, quiet.substr(quiet.size() - std::min(quiet.size(), free_report.size())))
                << good;
        }
    }
}

// Runs out of memory at the block that holds a line for /oom-marker, as a
// parsing thread whose allocation fails would.
class ExhaustedSink : public StoreSink {
public:
    // Throws before the marked block is committed, while earlier blocks still reach the store
    // through the inherited commit.
    void examine(EntryBlock &block) override
    {
        for (const Entry &e : block.entries) {
            if (strcmp(e.url_path(), "/oom-marker") == 0)
                throw std::bad_alloc();
        }
    }
};

TEST_F(ParallelLoad, PrintsEverythingBeforeTheBlockWhereMemoryRanOut)
{
    std::string marked = L1;
    // Both paths have 11 characters, so the marked line is as long as L1 and the block arithmetic
    // below holds.
    marked.replace(marked.find("/index.html"), 11, "/oom-marker");
    std::string log;
    for (int i = 0; i < 1400; i++)
        log += i == 1300 ? marked : L1;
    std::string path = dir + "/access.log.gz";
    write_file(path, gzip(log));
    // Each block ends at the last line break within what was read up to
    // it, so the block of line 1300 comes after this many whole lines.
    const size_t block = 4096;
    // The first block by whose end 1301 whole lines have been read. With 99-byte lines, 31 blocks
    // hold 1282 whole lines and 32 blocks hold 1323, so k is 32.
    size_t k = 1;
    while (k * block / L1.size() < 1301)
        k++;
    // The lines of the blocks before the failing one, here 1282: these are stored and their growth
    // messages must appear.
    size_t before = (k - 1) * block / L1.size();
    std::string expected = "DEBUG: Einzelne Datei erkannt: " + path + "\nINFO: Dekomprimiere Datei: " + path + "\n";
    // Grows 1000, 1100, 1210, 1331 until 1282 entries fit, so the error lines name 1331 entries
    // and 1331 * 9024 = 12010944 bytes.
    long capacity = 1000;
    while (capacity < static_cast<long>(before)) {
        long next = static_cast<long>(capacity * 1.1);
        expected += "DEBUG: Dynamische Speichererweiterung von " + std::to_string(capacity) + " auf " +
                    std::to_string(next) + " Einträge um Faktor 1.100000\n"
                    "DEBUG: Speicher erfolgreich erweitert auf " + std::to_string(next * 9024) + " Bytes\n";
        capacity = next;
    }
    // Makes sure that the failure falls after more than one growth step, should the line or block
    // size be changed.
    ASSERT_GT(capacity, 1100);
    const std::string bytes = std::to_string(capacity * 9024);
    expected += "ERROR: Speicher konnte nicht auf " + std::to_string(capacity) + " Einträge erweitert werden, ..\n"
                "ERROR: Benötigter Speicher: " + bytes + " Bytes\n"
                "DEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben.\n"
                "\nDEBUG: " + bytes + " Bytes Speicher werden freigegeben\n";
    std::string printed = dir + "/printed";
    for (const char *threads : THREAD_COUNTS) {
        setenv("QUENDRIL_THREADS", threads, 1);
        set_load_block_size(block);
        // Written out here because load_to_the_end has no way to pass a sink. The sink lives
        // inside the child, where the exception is thrown.
        EXPECT_EXIT(
            {
                if (freopen(printed.c_str(), "w", stdout) == nullptr)
                    abort();
                flag_verbose = 1;
                ExhaustedSink sink;
                load_log_file_into(path.c_str(), sink);
            },
            testing::ExitedWithCode(1), "");
        EXPECT_EQ(expected, read_file(printed)) << "threads " << threads;
    }
}

// Where the read fails, and how many entries the lines before it give.
struct FailureCase {
    size_t after;
    int entries;
};

TEST_F(ParallelLoad, KeepsTheLinesReadBeforeAReadFails)
{
    std::string path = dir + "/access.log";
    write_file(path, L1 + L2 + L1);
    const FailureCase cases[] = {
        {0, 0},                                  // the first read
        {L1.size(), 1},                          // at a line end
        {L1.size() + 10, 1},                     // inside a line, which is not a line of the log
        {L1.size() + L2.size() + L1.size(), 3},  // after the last byte
    };
    // In the third case 10 bytes of the second line were read. They are dropped; parsed as a line
    // they would be refused and end the process. In the fourth case all 316 bytes arrive, and the
    // warning still appears because the next read fails.
    for (const FailureCase &c : cases) {
        for (size_t block : {size_t{0}, size_t{7}}) {
            for (const char *threads : THREAD_COUNTS) {
                // Armed again for each load, since the previous one used up the byte count.
                fail_reads_after(path, c.after);
                Loaded run = load(path, block, threads);
                EXPECT_EQ("INFO: Lade Datei: " + path + "\n"
                          "WARNING: Datei " + path + " konnte nicht vollständig gelesen werden, nur der lesbare Teil "
                          "wird geladen.\n"
                          "  -> " + std::to_string(c.entries) + " Einträge aus dieser Datei geladen.\n"
                          "INFO: Erfolgreich " + std::to_string(c.entries) + " Einträge insgesamt geladen.\n",
                          run.out)
                    << "after " << c.after << ", block " << block << ", threads " << threads;
                EXPECT_EQ(c.entries, total_entries);
            }
        }
    }
}

TEST_F(ParallelLoad, GoesOnWithTheNextFileAfterAFailedRead)
{
    write_file(dir + "/access.log", L1 + L2 + L1);
    write_file(dir + "/other.log", L1 + L1);
    for (const char *threads : THREAD_COUNTS) {
        // Only access.log fails; the reads of other.log do not match its inode and pass through.
        fail_reads_after(dir + "/access.log", L1.size() + 10);
        std::string out = load(dir, 0, threads).out;
        EXPECT_EQ(sorted_lines("WARNING: Überspringe Datei ., unerwartete Dateisignatur\n"
                               "WARNING: Überspringe Datei .., unerwartete Dateisignatur\n"
                               "INFO: Lade Datei: " + dir + "/access.log\n"
                               "WARNING: Datei " + dir + "/access.log konnte nicht vollständig gelesen werden, nur "
                               "der lesbare Teil wird geladen.\n"
                               "  -> 1 Einträge aus dieser Datei geladen.\n"
                               "INFO: Lade Datei: " + dir + "/other.log\n"
                               "  -> 2 Einträge aus dieser Datei geladen.\n"
                               "INFO: Insgesamt 2 .log Dateien verarbeitet.\n"
                               "INFO: Erfolgreich 3 Einträge insgesamt geladen.\n"),
                  sorted_lines(out))
            << threads;
        // The sorted comparison loses the order, so this checks that the warning stands between
        // the file's opening line and its count.
        EXPECT_NE(std::string::npos, out.find("INFO: Lade Datei: " + dir + "/access.log\nWARNING: Datei " + dir +
                                              "/access.log konnte nicht vollständig gelesen werden, nur der lesbare "
                                              "Teil wird geladen.\n  -> 1 Einträge"))
            << out;
        EXPECT_EQ(3, total_entries);
    }
}

TEST_F(ParallelLoad, EndsAtAMalformedLineBeforeTheReadErrorAfterIt)
{
    std::string path = dir + "/access.log";
    write_file(path, L1 + BAD + L1);
    // All 221 bytes are delivered before the failure, so both the refused line and the read error
    // are there to be found. The line comes first in the file and ends the run without the read
    // warning. One arming serves both rounds because the bytes are used up in the child, not here.
    fail_reads_after(path, L1.size() + BAD.size() + L1.size());
    for (const char *threads : THREAD_COUNTS) {
        EXPECT_EQ("INFO: Lade Datei: " + path + "\n"
                  "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
                  "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format haben:\n"
                  "[DD/MMM/YYYY:HH:MM:SS +0000]\nLogeintrag: " + BAD + "\n"
                  "\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n",
                  load_to_the_end(path, 0, threads))
            << threads;
    }
}

TEST(LoadThreadCount, TakesAWholeNumberFromOneTo1024)
{
    const char *saved = getenv("QUENDRIL_THREADS");
    bool had = saved != nullptr;
    // Copied before the variable is changed, and restored at the end; this test does not use the
    // fixture that would do it.
    std::string kept = had ? saved : "";
    unsetenv("QUENDRIL_THREADS");
    // Taken with the variable unset, as the value that each bad setting must fall back to.
    int cores = load_thread_count();
    EXPECT_GE(cores, 1);
    struct Setting {
        const char *text;
        int threads;
    };
    const Setting good[] = {{"1", 1}, {"8", 8}, {"1024", 1024}};
    for (const Setting &s : good) {
        setenv("QUENDRIL_THREADS", s.text, 1);
        int threads = 0;
        // A valid value must print nothing.
        EXPECT_EQ("", capture_stderr([&] { threads = load_thread_count(); })) << s.text;
        EXPECT_EQ(s.threads, threads) << s.text;
    }
    const std::string warning = "WARNING: QUENDRIL_THREADS muss eine ganze Zahl von 1 bis 1024 sein, verwende " +
                                std::to_string(cores) + " Threads.\n";
    // The neighbours of both limits, text, a number with a tail, a negative one and one too large
    // for any integer type. A variable that is set but empty also counts as bad. None is clamped:
    // 1025 gives the cores, not 1024.
    for (const char *bad : {"0", "1025", "x", "", "8x", "-3", "99999999999999999999"}) {
        setenv("QUENDRIL_THREADS", bad, 1);
        int threads = 0;
        EXPECT_EQ(warning, capture_stderr([&] { threads = load_thread_count(); })) << '"' << bad << '"';
        EXPECT_EQ(cores, threads) << '"' << bad << '"';
    }
    if (had)
        setenv("QUENDRIL_THREADS", kept.c_str(), 1);
    else
        unsetenv("QUENDRIL_THREADS");
}

}  // namespace

namespace {

// The whole lines of text, and how many there are.
std::string
whole_lines_of(const std::string &text, int *count)
{
    // Without any line break, rfind returns npos, and npos + 1 is 0, so the result is empty and
    // the count 0.
    std::string whole = text.substr(0, text.rfind('\n') + 1);
    *count = static_cast<int>(std::count(whole.begin(), whole.end(), '\n'));
    return whole;
}

}  // namespace

TEST_F(ParallelLoad, LoadsOnlyTheWholeLinesOfABrokenGzipMemberWhateverTheBlocks)
{
    std::string lines;
    for (int i = 0; lines.size() < 3000000; i++)
        lines += i % 7 == 0 ? L2 : L1;
    std::string packed = gzip(lines, 6);
    // Level 0 leaves the text uncompressed in the file, so a cut can be placed at an exact
    // character: 15 + 99 + 118 + 25 bytes end 25 characters into the third line.
    std::string stored = gzip(L1 + L2 + L1, 0);
    std::string crc = packed;
    // The last eight bytes of a gzip member are its CRC and its length, four bytes each.
    // Overwriting the first four leaves the text readable in full and makes only the final check
    // fail.
    crc.replace(crc.size() - 8, 4, std::string(4, '\0'));
    // A null warning stands for a load that prints none, as for the files that end early. In the
    // last row L3 has no line break, so its text runs on into the second member's first line, and
    // the two form one line.
    const struct {
        const char *what;
        std::string file;
        const char *warning;
    } cases[] = {
        // The gzip header and the stored block's five bytes, then the text.
        {"cut inside the third line", stored.substr(0, 15 + L1.size() + L2.size() + 25), nullptr},
        {"cut in the middle", packed.substr(0, packed.size() / 2), nullptr},
        {"a wrong CRC", crc, "entpackt"},
        {"a second member cut", gzip(L1 + L3) + packed.substr(0, packed.size() / 3), nullptr},
    };
    std::string path = dir + "/access.log.gz";
    for (const auto &c : cases) {
        bool cut = false;
        int count = 0;
        // What a separate unpacking of the same bytes yields, cut back to its last line break; the
        // load must keep exactly these lines.
        std::string want = whole_lines_of(inflate_in_pieces(c.file, &cut), &count);
        // Guards the table: a row whose file unpacks cleanly would test nothing here.
        ASSERT_TRUE(cut) << c.what;
        write_file(dir + "/reference.log", want);
        write_file(path, c.file);
        // The expected entries come from the same lines loaded as a plain log with one thread. The
        // replacement below ends because the new name does not contain the old one.
        std::string reference = load(dir + "/reference.log", 0, "1").entries;
        // The same entries but for the file they came from.
        for (size_t at = 0; (at = reference.find("reference.log", at)) != std::string::npos;)
            reference.replace(at, strlen("reference.log"), "access.log.gz");
        std::string warning = c.warning == nullptr ? "" : "WARNING: Datei " + path + " konnte nicht vollständig "
                                                                 "entpackt werden, nur der lesbare Teil wird geladen.\n";
        for (size_t block : {size_t{0}, size_t{7}, size_t{4096}}) {
            for (const char *threads : THREAD_COUNTS) {
                Loaded run = load(path, block, threads);
                EXPECT_EQ("INFO: Dekomprimiere Datei: " + path + "\n" + warning + " -> " + std::to_string(count) +
                              " Einträge aus dieser Datei geladen.\nINFO: Erfolgreich " + std::to_string(count) +
                              " Einträge insgesamt geladen.\n",
                          run.out)
                    << c.what << ", block " << block << ", threads " << threads;
                // A plain comparison instead of EXPECT_EQ, which on failure would print megabytes
                // of entries.
                EXPECT_TRUE(reference == run.entries) << c.what << ", block " << block << ", threads " << threads;
            }
        }
    }
}

TEST_F(ParallelLoad, KeepsTheWholeLinesOfAGzipFileBeforeAReadFails)
{
    std::string path = dir + "/access.log.gz";
    // Stored blocks: the text is in the file as it is, after the gzip header
    // and the block's five bytes.
    write_file(path, gzip(L1 + L2 + L1, 0));
    for (size_t block : {size_t{0}, size_t{7}}) {
        for (const char *threads : THREAD_COUNTS) {
            // Stops at the same byte as the first row of the test above, but by a read error and
            // not by the end of the file. Here the warning is expected, with the same two whole
            // lines kept.
            fail_reads_after(path, 15 + L1.size() + L2.size() + 25);
            Loaded run = load(path, block, threads);
            EXPECT_EQ("INFO: Dekomprimiere Datei: " + path + "\n"
                      "WARNING: Datei " + path + " konnte nicht vollständig entpackt werden, nur der lesbare Teil "
                      "wird geladen.\n"
                      " -> 2 Einträge aus dieser Datei geladen.\n"
                      "INFO: Erfolgreich 2 Einträge insgesamt geladen.\n",
                      run.out)
                << "block " << block << ", threads " << threads;
        }
    }
}

// A JSON log's empty lines are passed over wherever the blocks cut them,
// and a refused line is named by its number in the file, which counts the
// lines of every block before it.
TEST_F(ParallelLoad, NamesTheLineOfARefusedJsonLineWhateverTheBlocks)
{
    const std::string object = "{\"ts\":1756599102,\"status\":200}\n";
    std::string text = "\n" + object + "\n\n" + object + "  \n" + object;  // lines 1 to 7
    std::string good = text;
    // An object that breaks off after a colon. The passed-over lines count too, so its number is 8
    // and not 4.
    text += "{\"ts\":1,\"status\":\n";                                    // line 8
    write_file(dir + "/app.log", good);
    write_file(dir + "/bad.log", text);
    auto json = std::make_shared<FormatList>(FormatList{json_common_format()});
    for (size_t block : {1, 3, 16, 0}) {
        for (const char *threads : {"1", "8"}) {
            reset_run_state();
            // Set after the reset. The lambda holds its own share of the format list, so the list
            // lives as long as the chooser does.
            set_format_chooser([json](const std::string &) { return json; });
            setenv("QUENDRIL_THREADS", threads, 1);
            set_load_block_size(block);
            // Loaded directly, since the fixture's load would run reset_run_state after the
            // chooser was set. load_to_the_end below does not reset, so it can be used.
            std::string loaded = capture_stdout([&] { load_log_file((dir + "/app.log").c_str()); });
            EXPECT_NE(std::string::npos, loaded.find("  -> 3 Einträge aus dieser Datei geladen.\n")) << loaded;
            std::string out = load_to_the_end(dir + "/bad.log", block, threads);
            EXPECT_NE(std::string::npos,
                      out.find("ERROR: Ungültige JSON-Zeile in Datei '" + dir +
                               "/bad.log', Zeile 8: kein gültiges JSON-Objekt.\nLogeintrag: {\"ts\":1,\"status\":\n\n"))
                << "block " << block << ", threads " << threads << ": " << out;
        }
    }
}
