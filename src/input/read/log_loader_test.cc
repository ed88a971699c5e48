/*
 * Loads real files from a temporary directory and compares the loader's printed lines and the
 * global entry store with exact expectations. In a fixture test, SetUp resets the run state and
 * makes the directory, the test writes files into it, load runs load_log_file and returns its
 * standard output, and the entries are then read through total_entries and entry_at. The store,
 * flag_verbose and the loader's settings are process-wide, so they outlive a load. Output that
 * depends on the order of a directory listing is compared with its lines sorted.
 */
#include "input/read/log_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annotate/annotator.h"
#include "input/format/log_format_compile.h"
#include "input/store/entry_store.h"
#include "test_support.h"
#include "verbose.h"

namespace {

// Ends in its own line break, so copies can be joined into a log of a known number of entries. Its
// path "/" and status 200 are what the format test tells apart from a JSON line's "/j" and 201.
const std::string LINE = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"UA\"\n";

struct NameCase {
    const char *name;
    int is_log;
};

TEST(IsLogFile, AcceptsPlainAccessLogNamesOnly)
{
    // No extension is needed (site-access, combined), but a leading dot, "error" or ".gz" rules
    // out a name that would otherwise count: access-error.log and access.gz.log both give 0. Case
    // matters, as ACCESS.LOG shows.
    const NameCase cases[] = {
        {"access.log", 1},      {"access.log.1", 1},      {"site-access", 1},     {"combined", 1},
        {"redirect", 1},        {"x.log", 1},             {"access.log.2.gz", 0}, {"other.gz", 0},
        {".access.log", 0},     {".hidden.log", 0},       {"notes.txt", 0},       {"error.log", 0},
        {"access-error.log", 0}, {"ACCESS.LOG", 0},       {"access.gz.log", 0},   {"", 0},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(c.is_log, is_log_file(c.name)) << c.name;
}

class LoadLogFile : public testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        dir = make_temp_dir();
    }
    // Resets again so that a flag or setting changed by this test does not reach the next one. The
    // single quotes in the command hold only while the directory name contains no quote itself.
    void TearDown() override
    {
        reset_run_state();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }

    // Returns standard output only; the entries stay in the global store for the test to look at
    // afterwards. It does not reset anything first, so two calls in a row are two loads in one
    // run.
    static std::string load(const std::string &path)
    {
        return capture_stdout([&] { load_log_file(path.c_str()); });
    }

    std::string dir;
};

TEST(IsDirectory, FollowsLinksAndRefusesFilesAndMissingPaths)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/file", "x");
    // The link points back at the directory that holds it. rm -rf removes the link itself and does
    // not follow it.
    ASSERT_EQ(0, symlink(dir.c_str(), (dir + "/link").c_str()));
    EXPECT_EQ(1, is_directory(dir.c_str()));
    EXPECT_EQ(1, is_directory((dir + "/link").c_str()));
    EXPECT_EQ(0, is_directory((dir + "/file").c_str()));
    EXPECT_EQ(0, is_directory((dir + "/missing").c_str()));
    EXPECT_EQ(0, is_directory(""));
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
}

TEST_F(LoadLogFile, InputFilesAreThoseTheLoaderReads)
{
    // The files are empty because the choice is made by name alone.
    for (const char *name : {"access.log", "site.log.2.gz", "notes.txt", "error.log", "error.log.1.gz", ".hidden.log"})
        write_file(dir + "/" + name, "");
    std::vector<std::string> files = input_files_of(dir.c_str());
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{dir + "/access.log", dir + "/site.log.2.gz"}), files);
    // A trailing slash must give the same joined names, without a doubled slash.
    files = input_files_of((dir + "/").c_str());
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{dir + "/access.log", dir + "/site.log.2.gz"}), files);
    // A path that is itself a file is returned whatever its name: notes.txt is dropped when found
    // in a directory but kept when asked for directly.
    EXPECT_EQ((std::vector<std::string>{dir + "/notes.txt"}), input_files_of((dir + "/notes.txt").c_str()));
}

TEST_F(LoadLogFile, ChoosesDirectoryEntriesByName)
{
    write_file(dir + "/access.log", LINE + LINE);
    write_file(dir + "/access.log.1", LINE);
    write_file(dir + "/access.log.2.gz", gzip(LINE));
    // Plain text under a .gz name: the name sends it to the unpacker, which finds no gzip data, so
    // the file is reported as only partly readable with 0 entries.
    write_file(dir + "/other.gz", LINE);
    write_file(dir + "/notes.txt", "not a log line\n");
    write_file(dir + "/.hidden.log", "not a log line\n");
    write_file(dir + "/error.log.1.gz", "not a log line\n");
    // A directory whose name passes as a log. It is opened like a file and its first read fails,
    // which gives the partial-read warning and 0 entries, and it still counts as a processed file.
    ASSERT_EQ(0, mkdir((dir + "/sub.log").c_str(), 0755));

    std::string out = load(dir);

    // Sorted because the system lists a directory in no fixed order. The 5 files are access.log,
    // access.log.1, access.log.2.gz, other.gz and sub.log; the 4 entries are 2 + 1 + 1 + 0 + 0.
    std::vector<std::string> expected = sorted_lines(
        "WARNING: Überspringe Datei ., unerwartete Dateisignatur\n"
        "WARNING: Überspringe Datei .., unerwartete Dateisignatur\n"
        "INFO: Lade Datei: " + dir + "/access.log\n"
        "  -> 2 Einträge aus dieser Datei geladen.\n"
        "INFO: Lade Datei: " + dir + "/access.log.1\n"
        "  -> 1 Einträge aus dieser Datei geladen.\n"
        "INFO: Dekomprimiere Datei: " + dir + "/access.log.2.gz\n"
        " -> 1 Einträge aus dieser Datei geladen.\n"
        "INFO: Dekomprimiere Datei: " + dir + "/other.gz\n"
        "WARNING: Datei " + dir + "/other.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.\n"
        " -> 0 Einträge aus dieser Datei geladen.\n"
        "WARNING: Überspringe Datei error.log.1.gz, vermutlich Errorlog\n"
        "INFO: Error-Logs werden in dieser Version nicht unterstützt.\n"
        "INFO: Lade Datei: " + dir + "/sub.log\n"
        "WARNING: Datei " + dir + "/sub.log konnte nicht vollständig gelesen werden, nur der lesbare Teil wird geladen.\n"
        "  -> 0 Einträge aus dieser Datei geladen.\n"
        "INFO: Insgesamt 5 .log Dateien verarbeitet.\n"
        "INFO: Erfolgreich 4 Einträge insgesamt geladen.\n");
    EXPECT_EQ(expected, sorted_lines(out));
    // Each file's lines stay together, and the totals come last.
    EXPECT_NE(std::string::npos, out.find("INFO: Dekomprimiere Datei: " + dir + "/other.gz\nWARNING: Datei " + dir +
                                          "/other.gz konnte nicht vollständig entpackt werden, nur der lesbare Teil "
                                          "wird geladen.\n -> 0 Einträge"));
    EXPECT_NE(std::string::npos, out.find(dir + "/access.log\n  -> 2 Einträge"));
    EXPECT_NE(std::string::npos, out.find("vermutlich Errorlog\nINFO: Error-Logs"));
    EXPECT_TRUE(out.ends_with(
        "INFO: Insgesamt 5 .log Dateien verarbeitet.\nINFO: Erfolgreich 4 Einträge insgesamt geladen.\n"));
    ASSERT_EQ(4, total_entries);
    // The prefix also fits access.log.1 and access.log.2.gz, so the check does not depend on which
    // file was loaded first.
    for (int i = 0; i < total_entries; i++)
        EXPECT_TRUE(std::string(entry_at(i).source_file()).starts_with(dir + "/access.log")) << i;
}

TEST_F(LoadLogFile, JoinsATrailingSlashWithoutASecondOne)
{
    write_file(dir + "/access.log", LINE);
    std::string out = load(dir + "/");
    EXPECT_NE(std::string::npos, out.find("INFO: Lade Datei: " + dir + "/access.log\n"));
    // The stored source file must be the same joined name as the printed one.
    EXPECT_STREQ((dir + "/access.log").c_str(), entry_at(0).source_file());
}

TEST_F(LoadLogFile, WarnsWhenADirectoryHoldsNoLog)
{
    // Holds a line that would parse, so only the name can be the reason for skipping it.
    write_file(dir + "/error.log", LINE);
    std::vector<std::string> expected = sorted_lines(
        "WARNING: Überspringe Datei ., unerwartete Dateisignatur\n"
        "WARNING: Überspringe Datei .., unerwartete Dateisignatur\n"
        "WARNING: Überspringe Datei error.log, vermutlich Errorlog\n"
        "INFO: Error-Logs werden in dieser Version nicht unterstützt.\n"
        "WARNING: Keine .log Dateien im Verzeichnis gefunden.\n"
        "    Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren\n"
        "INFO: Erfolgreich 0 Einträge insgesamt geladen.\n");
    std::string out = load(dir);
    EXPECT_EQ(expected, sorted_lines(out));
    EXPECT_TRUE(out.ends_with("WARNING: Keine .log Dateien im Verzeichnis gefunden.\n"
                              "    Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren\n"
                              "INFO: Erfolgreich 0 Einträge insgesamt geladen.\n"));
}

TEST_F(LoadLogFile, ReportsAMissingPathAndGoesOn)
{
    std::string path = dir + "/missing.log";
    // A missing path is not a directory, so it is handled as a single file. Opening it fails
    // before any loading line is printed, and the load still returns with its total instead of
    // ending the process.
    EXPECT_EQ("ERROR: Kann Datei '" + path + "' nicht öffnen!\nINFO: Erfolgreich 0 Einträge insgesamt geladen.\n",
              load(path));
    EXPECT_EQ(0, total_entries);
}

TEST_F(LoadLogFile, TellsEachStepOfASingleFileUnderVerbose)
{
    std::string path = dir + "/access.log";
    write_file(path, "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET /.git/config HTTP/1.1\" 200 1 \"-\" \"UA\"\n");
    // Set after SetUp, whose reset comes first. The memory line reports capacity, not use: one
    // entry is loaded, but room for 1000 entries of 9024 bytes each makes 9024000.
    flag_verbose = 1;
    EXPECT_EQ("DEBUG: Einzelne Datei erkannt: " + path + "\n"
              "INFO: Lade Datei: " + path + "\n"
              "  -> 1 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 1 Einträge insgesamt geladen.\n"
              "DEBUG: Prüfe 1 Einträge auf verdächtige Muster...\n"
              "DEBUG: Analyse abgeschlossen. 1 verdächtige Muster erkannt.\n"
              "DEBUG: Aktueller Speicherverbrauch: 9024000 Bytes für 1000 Einträge\n",
              load(path));
    EXPECT_STREQ("Git Access", entry_at(0).annotation());
}

TEST_F(LoadLogFile, TellsADirectoryUnderVerbose)
{
    flag_verbose = 1;
    // Only the opening lines are compared, since the entries that follow come in listing order.
    std::string out = load(dir);
    EXPECT_TRUE(out.starts_with("DEBUG: Verzeichnis erkannt: " + dir + "\nDEBUG: Suche nach .log Dateien...\n"))
        << out;
}

TEST_F(LoadLogFile, ReadsGzipWhenADirectoryPartSaysSo)
{
    // The file's own name has no ".gz"; the directory part alone makes the loader unpack it,
    // because the whole path is searched.
    ASSERT_EQ(0, mkdir((dir + "/logs.gz.d").c_str(), 0755));
    std::string path = dir + "/logs.gz.d/access.log";
    write_file(path, gzip(LINE + LINE));
    EXPECT_EQ("INFO: Dekomprimiere Datei: " + path + "\n -> 2 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 2 Einträge insgesamt geladen.\n",
              load(path));
}

TEST_F(LoadLogFile, LoadsAnEmptyFileWithItsCountLine)
{
    std::string path = dir + "/access.log";
    write_file(path, "");
    EXPECT_EQ("INFO: Lade Datei: " + path + "\n  -> 0 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 0 Einträge insgesamt geladen.\n",
              load(path));
}

TEST_F(LoadLogFile, ReadsALongLineAsOneLine)
{
    std::string path = dir + "/access.log";
    std::string long_path = std::string("/") + std::string(100000, 'a');
    write_file(path, "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET " + long_path +
                         " HTTP/1.1\" 200 1 \"-\" \"curl/8\"\n" + LINE);
    load(path);
    ASSERT_EQ(2, total_entries);
    // The target is 100001 characters long and the stored path keeps the first 8191. The user
    // agent behind it is still found, so the cut applies to the field and not to the line.
    EXPECT_EQ(8191u, strlen(entry_at(0).url_path()));
    EXPECT_STREQ("curl/8", entry_at(0).user_agent());
    EXPECT_STREQ("Long Payload,Scanner/Bot", entry_at(0).annotation());
}

TEST_F(LoadLogFile, StartsEveryLoadFromAnEmptyStore)
{
    std::string path = dir + "/access.log";
    write_file(path, LINE + LINE);
    load(path);
    // No reset between the two loads: the second must start at 0 by itself, or the store would
    // hold 4 entries.
    load(path);
    EXPECT_EQ(2, total_entries);
}

TEST_F(LoadLogFile, UnpacksAllMembersOfAGzipFile)
{
    std::string path = dir + "/access.log.gz";
    // A gzip file may consist of several members that unpack to one text. Stopping at the end of
    // the first would give 1 entry instead of 3.
    write_file(path, gzip(LINE) + gzip(LINE + LINE));
    EXPECT_EQ("INFO: Dekomprimiere Datei: " + path + "\n -> 3 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 3 Einträge insgesamt geladen.\n",
              load(path));
}

TEST_F(LoadLogFile, KeepsWhatWasUnpackedBeforeGarbage)
{
    std::string path = dir + "/access.log.gz";
    // The first member is complete; the bytes after it are no gzip header. The entry already
    // unpacked stays and the warning is added.
    write_file(path, gzip(LINE) + "garbage");
    EXPECT_EQ("INFO: Dekomprimiere Datei: " + path + "\n"
              "WARNING: Datei " + path + " konnte nicht vollständig entpackt werden, nur der lesbare Teil wird "
              "geladen.\n -> 1 Einträge aus dieser Datei geladen.\n"
              "INFO: Erfolgreich 1 Einträge insgesamt geladen.\n",
              load(path));
}

// Each file gets the formats its chooser names, in listing order, and
// the blocks of a file all keep them: lines fall across small blocks here.
TEST_F(LoadLogFile, ReadsEachFileWithTheFormatsChosenForIt)
{
    const std::string json = "{\"a\":\"192.0.2.9\",\"t\":\"2025-08-31T00:11:42Z\",\"r\":\"GET /j HTTP/1.1\",\"s\":201}\n";
    std::string json_lines, built_in_lines;
    for (int i = 0; i < 200; i++) {
        json_lines += json;
        built_in_lines += LINE;
    }
    write_file(dir + "/app.log", json_lines);
    write_file(dir + "/access.log.gz", gzip(built_in_lines));
    auto formats = std::make_shared<FormatList>(1);
    std::string error;
    ASSERT_TRUE(compile_log_format("json", "json", "{\"a\":\"$remote_addr\",\"t\":\"$time_iso8601\",\"r\":\"$request\",\"s\":$status}",
                                   (*formats)[0], error));
    std::vector<std::string> asked;
    // Null selects the built-in parser, here for the gzip file. The lambda holds asked by
    // reference, so it may be called only while this test body is running.
    set_format_chooser([&](const std::string &path) -> std::shared_ptr<const FormatList> {
        asked.push_back(path);
        return path.find("app.log") != std::string::npos ? formats : nullptr;
    });
    // The lines are 75 and 73 bytes long, so blocks of 100 bytes cut them at a different place
    // each time.
    set_load_block_size(100);
    std::string out = load(dir);
    // The block size outlives the load, so the default is put back at once.
    set_load_block_size(0);
    EXPECT_NE(std::string::npos, out.find("INFO: Erfolgreich 400 Einträge insgesamt geladen.")) << out;
    // One question per file, not one per block, although each file spans many blocks.
    EXPECT_EQ(2u, asked.size());
    int json_entries = 0;
    for (int32_t i = 0; i < total_entries; i++) {
        const Entry &e = entry_at(i);
        bool from_json = strstr(e.source_file(), "app.log") != nullptr;
        json_entries += from_json;
        EXPECT_STREQ(from_json ? "/j" : "/", e.url_path());
        EXPECT_EQ(from_json ? 201 : 200, e.status_code());
    }
    EXPECT_EQ(200, json_entries);
}

}  // namespace
