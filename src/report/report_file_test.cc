/*
 * Checks the naming rule with a table of paths, then runs the writer on real files in temporary
 * directories, comparing content, mode and link type afterwards. Counting directory entries shows
 * whether a staged file stayed beside the target, so each test that counts needs a directory of
 * its own.
 */
#include "report/report_file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace {

// The names in dir other than . and ..
int
entries_in(const std::string &dir)
{
    int n = 0;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d))
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
    return n;
}

}  // namespace

TEST(ReportPath, AddsHtmlOnlyWhenTheNameHasNoExtension)
{
    struct Case {
        const char *file;
        const char *path;
    } cases[] = {
        {"bericht", "bericht.html"},
        {"bericht.html", "bericht.html"},
        {"bericht.htm", "bericht.htm"},
        {"nacht.2025", "nacht.2025"},
        {"berichte.d/nacht", "berichte.d/nacht.html"},
        {".versteckt", ".versteckt.html"},
        {"/tmp/a.b/", "/tmp/a.b/.html"},
    };
    // For "berichte.d/nacht" the last dot is at 8 and the last component starts at 11, so that dot
    // is no extension.
    for (const Case &c : cases)
        EXPECT_EQ(c.path, report_path(c.file)) << c.file;
}

TEST(WriteReportFile, ReplacesAFileAndLeavesNoStagedFileBehind)
{
    std::string dir = make_temp_dir();
    std::string path = dir + "/r.html";
    write_file(path, "alt");
    chmod(path.c_str(), 0640);
    EXPECT_TRUE(write_report_file(path, "<p>neu</p>"));
    EXPECT_EQ("<p>neu</p>", read_file(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type bits, leaving permissions, set-id and sticky bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1, entries_in(dir));
}

TEST(WriteReportFile, WritesThroughALinkAndIntoAFileWithOtherNames)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/ziel.html", "alt");
    // A relative link target resolves from the link's directory, not the working directory.
    ASSERT_EQ(0, symlink("ziel.html", (dir + "/link.html").c_str()));
    EXPECT_TRUE(write_report_file(dir + "/link.html", "neu"));
    EXPECT_EQ("neu", read_file(dir + "/ziel.html"));
    struct stat st;
    ASSERT_EQ(0, lstat((dir + "/link.html").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Both names share one inode; renaming a new file over ziel.html would leave "neu" in
    // zweit.html.
    ASSERT_EQ(0, link((dir + "/ziel.html").c_str(), (dir + "/zweit.html").c_str()));
    EXPECT_TRUE(write_report_file(dir + "/ziel.html", "dritt"));
    EXPECT_EQ("dritt", read_file(dir + "/zweit.html"));
    EXPECT_EQ(3, entries_in(dir));
}

TEST(WriteReportFile, ReportsADirectoryThatDoesNotExist)
{
    std::string dir = make_temp_dir();
    std::string path = dir + "/fehlt/r.html";
    std::string err = capture_stderr([&] { EXPECT_FALSE(write_report_file(path, "x")); });
    EXPECT_EQ("ERROR: Kann Bericht '" + path + "' nicht erstellen!\n", err);
    // The missing parent must not be created either.
    EXPECT_EQ(0, entries_in(dir));
}
