#include "report/staged_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_support.h"

// The test binary's close and write go through wrappers that can fail them
// for one file, as a file system would that reports a lost write at the
// close, or a disk that fills up while the staged file grows; fallocate,
// through one that can raise a signal as a rewrite in place begins.

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd);
extern "C" ssize_t __real_write(int fd, const void *data, size_t size);
extern "C" ssize_t __wrap_write(int fd, const void *data, size_t size);
extern "C" int __real_fallocate(int fd, int mode, off_t offset, off_t length);
extern "C" int __wrap_fallocate(int fd, int mode, off_t offset, off_t length);

namespace {

const char STAGED_PREFIX[] = ".quendril-export-";

// A close of a file whose path holds this text fails (after closing it).
std::string failing_close;

// The first fallocate, the start of a rewrite in place, raises this signal.
int signal_at_fallocate = 0;

// Writes to a staged file fail with ENOSPC once it holds this many bytes.
bool staged_room_limited = false;
off_t staged_room = 0;

std::string
path_of(int fd)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int
__wrap_close(int fd)
{
    if (!failing_close.empty() && path_of(fd).find(failing_close) != std::string::npos) {
        __real_close(fd);
        errno = EIO;
        return -1;
    }
    return __real_close(fd);
}

ssize_t
__wrap_write(int fd, const void *data, size_t size)
{
    if (staged_room_limited && path_of(fd).find(STAGED_PREFIX) != std::string::npos) {
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= staged_room) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min(size, static_cast<size_t>(staged_room - at));
    }
    return __real_write(fd, data, size);
}

int
__wrap_fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (signal_at_fallocate != 0) {
        int sig = signal_at_fallocate;
        signal_at_fallocate = 0;
        raise(sig);
    }
    return __real_fallocate(fd, mode, offset, length);
}

namespace {

class StagedFileTest : public ::testing::Test {
  protected:
    void
    SetUp() override
    {
        dir = make_temp_dir();
        target = dir + "/target.csv";
    }

    void
    TearDown() override
    {
        failing_close.clear();
        staged_room_limited = false;
    }

    int
    staged_files() const
    {
        int count = 0;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *e = readdir(d))
            count += strncmp(e->d_name, STAGED_PREFIX, strlen(STAGED_PREFIX)) == 0;
        closedir(d);
        return count;
    }

    // Stages the text in pieces of 7 bytes and commits it to the target.
    PlaceResult
    stage_and_commit(const std::string &text)
    {
        StagedFile staged;
        EXPECT_TRUE(staged.open(target.c_str()));
        for (size_t at = 0; at < text.size(); at += 7)
            staged.write(text.data() + at, std::min<size_t>(7, text.size() - at));
        return staged.commit(target.c_str());
    }

    std::string dir;
    std::string target;
};

const std::string NEW_TEXT = "datetime,message\n\"a\",\"b\"\n\"c\",\"d\"\n";

TEST_F(StagedFileTest, PutsExactlyTheStagedBytesAtTheTargetWhateverItHeld)
{
    struct Case {
        const char *what;
        bool exists;
        size_t old_size;
        bool second_name;  // rewritten in place, not renamed over
    };
    const Case cases[] = {
        {"no target", false, 0, false},
        {"a longer target", true, 5000, false},
        {"a shorter target", true, 3, false},
        {"a longer target with a second name", true, 5000, true},
        {"a shorter target with a second name", true, 3, true},
        {"an empty target with a second name", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(target.c_str());
        std::string other = dir + "/other.csv";
        unlink(other.c_str());
        if (c.exists)
            write_file(target, std::string(c.old_size, 'x'));
        if (c.second_name) {
            ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        }
        EXPECT_EQ(stage_and_commit(NEW_TEXT), PlaceResult::placed);
        EXPECT_EQ(read_file(target), NEW_TEXT);
        if (c.second_name) {
            EXPECT_EQ(read_file(other), NEW_TEXT);
        }
        EXPECT_EQ(staged_files(), 0);
    }
}

TEST_F(StagedFileTest, KeepsTheBytesInMemoryWhenTheStagedFileCannotGrow)
{
    // More than the staged file's buffer holds, so that it is written while
    // the bytes come.
    std::string text;
    for (int i = 0; text.size() < (3 << 20); i++)
        text += "\"row\"," + std::to_string(i) + "\n";
    write_file(target, std::string(100, 'x'));
    staged_room_limited = true;
    staged_room = 1 << 20 | 12345;
    StagedFile staged;
    ASSERT_TRUE(staged.open(target.c_str()));
    for (size_t at = 0; at < text.size(); at += 100000)
        EXPECT_TRUE(staged.write(text.data() + at, std::min<size_t>(100000, text.size() - at)));
    // Its blocks are given back at once: the target may need them.
    EXPECT_EQ(staged_files(), 0);
    EXPECT_FALSE(staged.failed());
    EXPECT_EQ(staged.commit(target.c_str()), PlaceResult::placed);
    EXPECT_TRUE(read_file(target) == text);
}

TEST_F(StagedFileTest, AFailedCloseIsAWriteError)
{
    struct Case {
        const char *what;
        const char *failing;
        std::string left;  // the target's content afterwards
    };
    // The second name makes the target be written through its descriptor.
    const Case cases[] = {
        {"the staged file's close", STAGED_PREFIX, "old content\n"},
        {"the target's close", "target.csv", NEW_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(target, "old content\n");
        std::string other = dir + "/other.csv";
        unlink(other.c_str());
        ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        failing_close = c.failing;
        EXPECT_EQ(stage_and_commit(NEW_TEXT), PlaceResult::write_failed);
        failing_close.clear();
        EXPECT_EQ(read_file(target), c.left);
        EXPECT_EQ(staged_files(), 0);
    }
}

TEST_F(StagedFileTest, ASignalDuringARewriteInPlaceEndsTheProcessOnceTheTargetIsWhole)
{
    // The death test's child runs this test once more, in the parent's
    // directory.
    const char *parent_dir = getenv("STAGED_FILE_TEST_DIR");
    if (parent_dir != nullptr) {
        dir = parent_dir;
        target = dir + "/target.csv";
    } else {
        setenv("STAGED_FILE_TEST_DIR", dir.c_str(), 1);
        write_file(target, std::string(50, 'x'));
        ASSERT_EQ(link(target.c_str(), (dir + "/other.csv").c_str()), 0);
    }
    EXPECT_EXIT(
        {
            signal_at_fallocate = SIGTERM;
            stage_and_commit(NEW_TEXT);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    unsetenv("STAGED_FILE_TEST_DIR");
    EXPECT_EQ(read_file(target), NEW_TEXT);
    EXPECT_EQ(staged_files(), 0);
}

TEST_F(StagedFileTest, ATargetThatCannotBeOpenedIsLeftAlone)
{
    std::string missing = dir + "/fehlt/target.csv";
    StagedFile staged;
    ASSERT_TRUE(staged.open(target.c_str()));
    staged.write(NEW_TEXT.data(), NEW_TEXT.size());
    EXPECT_EQ(staged.commit(missing.c_str()), PlaceResult::cannot_create);
    EXPECT_EQ(staged_files(), 0);
}

}  // namespace
