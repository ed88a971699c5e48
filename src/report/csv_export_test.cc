/*
 * Checks the CSV export from its smallest pieces up to whole files, comparing exact bytes. The
 * time, field and tag formatters are called directly with tables of cases; the export itself runs
 * on entries loaded from literal log lines, and both its console messages and the file it leaves
 * are examined. The store, the filters and the working directory belong to the whole process, so
 * the fixture sets them up and puts them back around each test. Within a test the order matters:
 * load lines first, then alter entries or filters, then export.
 */
#include "report/csv_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "test_support.h"

namespace {

// Spelled out as a literal instead of calling csv_header(), so that a renamed or moved column
// shows up as a mismatch. It is also the complete expected content of a file exported without
// rows.
const char CSV_HEADER[] =
    "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,"
    "parsing_timestamp,tag\n";

// The writer takes a FILE, so the field goes through a real temporary stream and is read back as
// bytes; the helper that reads it also closes it.
std::string
csv_field(const char *text)
{
    FILE *tmp = tmpfile();
    write_csv_field(tmp, text);
    return read_back_and_close(tmp);
}

// Compares the returned length with strlen on each call, so every tag case also tests the return
// value and the terminator.
std::string
tag_text(const char *annotation)
{
    char buffer[TAG_TEXT_SIZE];
    size_t length = format_tag_text(buffer, annotation);
    EXPECT_EQ(length, strlen(buffer));
    return buffer;
}

// Runs the export from inside dir, so that names typed at the prompt land
// there, and returns what it printed.
class ExportFilteredEntries : public ::testing::Test {
  protected:
    // The old directory is recorded before the chdir, because TearDown needs it to get back. A
    // failed ASSERT here keeps the test body from running, but TearDown still runs.
    void
    SetUp() override
    {
        reset_run_state();
        dir = make_temp_dir();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd = here;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    // EXPECT rather than ASSERT: if the chdir fails, the run state must still be reset for the
    // tests that follow.
    void
    TearDown() override
    {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        reset_run_state();
    }

    // Passes a name, so no prompt appears and standard input is left alone. The export's own
    // result is dropped; tests judge by the printed text and the file.
    std::string
    export_to(const char *name)
    {
        return capture_stdout([&] { export_filtered_entries(name, clear_input_buffer); });
    }

    std::string dir;
    std::string old_cwd;
};

}  // namespace

TEST(FormatIso8601Time, WritesTheClockTimeWithAFixedZeroOffset)
{
    struct Case {
        // The initialisers run day, month, year, hour, minute, second: {31, 8, 2025, 0, 11, 42}
        // stands for 2025-08-31T00:11:42.
        LogTime time;
        // The capacity told to the formatter, which may be less than the real array. With 11 there
        // is room for ten characters and the terminator, which is exactly the date.
        size_t size;
        const char *expected;
    } cases[] = {
        {{31, 8, 2025, 0, 11, 42}, 32, "2025-08-31T00:11:42+00:00"},
        {{1, 1, 999, 9, 5, 7}, 32, "0999-01-01T09:05:07+00:00"},
        // Fields beyond their usual range widen the text instead of wrapping.
        {{123, 8, 2025, 0, 0, 0}, 32, "2025-08-123T00:00:00+00:00"},
        {{-1, 8, 2025, 0, 0, 0}, 32, "2025-08--1T00:00:00+00:00"},
        // Cut to the buffer, still terminated.
        {{31, 8, 2025, 0, 11, 42}, 11, "2025-08-31"},
    };
    for (const Case &c : cases) {
        char buffer[32];
        // Filled with a visible character so that a missing terminator cannot be hidden by a zero
        // that happened to be in the buffer.
        memset(buffer, 'x', sizeof buffer);
        format_iso8601_time(buffer, c.size, c.time);
        EXPECT_STREQ(buffer, c.expected);
    }
}

// Eight characters such as say "hi" become twelve: two enclosing quotes and one extra for each
// inner quote. Commas, tabs, carriage returns, backslashes and UTF-8 bytes pass through unchanged.
TEST(WriteCsvField, QuotesTheTextAndDoublesOnlyItsQuotes)
{
    // In the UTF-8 case the literal is split before the letter e, because a hex escape takes in
    // every hex digit that follows it and would swallow the e.
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "\"\""},
        {"Mozilla/5.0", "\"Mozilla/5.0\""},
        {"\"", "\"\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"\"x\"", "\"\"\"\"\"x\"\"\""},
        {"/a,b\tc\rd", "\"/a,b\tc\rd\""},
        {"/Gr\xc3\xb6\xc3\x9f" "e", "\"/Gr\xc3\xb6\xc3\x9f" "e\""},
        {"back\\slash", "\"back\\slash\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(csv_field(c.text), c.expected) << c.text;
}

// The blank after the opening bracket and the one before the closing bracket are written even
// without labels, which is why an empty annotation gives two blanks in a row.
TEST(FormatTagText, ListsEachLabelQuotedBetweenBrackets)
{
    struct Case {
        const char *annotation;
        const char *expected;
    } cases[] = {
        {"", "[  ]"},
        {"Git Access", "[ \"Git Access\" ]"},
        {"Long Payload,SQL Injection", "[ \"Long Payload\",\"SQL Injection\" ]"},
        // Runs of commas separate once; empty pieces vanish; pieces keep blanks.
        {",,Admin Access,,, Blocked Access ,", "[ \"Admin Access\",\" Blocked Access \" ]"},
        {",,,", "[  ]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tag_text(c.annotation), c.expected) << c.annotation;
}

TEST(FormatTagText, CarriesAFullLengthAnnotationWhole)
{
    std::string annotation = "Long Payload,Path Traversal,SQL Injection,XSS Attempt,Sensitive";
    // The labels have 12 + 14 + 13 + 11 + 9 characters, plus four commas. The tag text made from
    // them is 77 characters long, so TAG_TEXT_SIZE must be at least 78 for it to arrive whole.
    ASSERT_EQ(annotation.size(), 63u);
    EXPECT_EQ(tag_text(annotation.c_str()),
              "[ \"Long Payload\",\"Path Traversal\",\"SQL Injection\",\"XSS Attempt\",\"Sensitive\" ]");
}

TEST_F(ExportFilteredEntries, WritesTheHeaderAndOneQuotedRowPerEntry)
{
    // Each line brings its own edge: a non-zero offset, a comma in the path with an empty
    // referrer, and plain values. In the second line the agent ends at the quote after the first
    // backslash, so its field holds say and a backslash.
    load_lines("0.0.0.0 - - [31/Aug/2025:00:11:42 +0200] \"GET /.git/config HTTP/1.1\" 400 255 \"-\" "
               "\"Mozilla/5.0\" \"-\"\n"
               "10.0.0.2 - - [01/Sep/2025:23:59:05 +0000] \"POST /a,b HTTP/1.1\" 200 0 \"\" "
               "\"say \\\"hi\\\"\"\n"
               "10.0.0.3 - - [02/Sep/2025:08:00:00 +0000] \"GET /plain HTTP/1.1\" 304 12 \"https://x/\" "
               "\"curl/8.0\"\n",
               false);
    // Labels set by hand, so the row does not depend on the annotation rules.
    set_entry_annotation(0, "Git Access,Blocked Access");

    std::string out = export_to("report");

    EXPECT_EQ(out, "\nINFO: Schreibe Datei report.csv...\n"
                   "INFO: 3 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'report.csv' "
                   "exportiert.\n");
    // Taken from the loaded entries instead of being written as literals, so the comparison holds
    // whatever stamp the load gave them.
    std::string ts0 = entry_at(0).parsing_timestamp();
    std::string ts1 = entry_at(1).parsing_timestamp();
    std::string ts2 = entry_at(2).parsing_timestamp();
    // Numbers stand without quotes, text with them. The labels are quoted once by the tag format
    // and those quotes are then doubled by the field writer. The first row keeps its clock time
    // and names the +02:00 offset; nothing is converted to UTC.
    std::string expected = std::string(CSV_HEADER) +
        "\"2025-08-31T00:11:42+02:00\",\"test.log\",\"NGINX Audit Log\",\"0.0.0.0\",\"GET\",\"/.git/config\","
        "400,255,\"-\",\"Mozilla/5.0\",\"" + ts0 + "\",\"[ \"\"Git Access\"\",\"\"Blocked Access\"\" ]\"\n"
        "\"2025-09-01T23:59:05+00:00\",\"test.log\",\"NGINX Audit Log\",\"10.0.0.2\",\"POST\",\"/a,b\","
        "200,0,\"\",\"say \\\",\"" + ts1 + "\",\"[  ]\"\n"
        "\"2025-09-02T08:00:00+00:00\",\"test.log\",\"NGINX Audit Log\",\"10.0.0.3\",\"GET\",\"/plain\","
        "304,12,\"https://x/\",\"curl/8.0\",\"" + ts2 + "\",\"[  ]\"\n";
    EXPECT_EQ(read_file(dir + "/report.csv"), expected);
}

TEST_F(ExportFilteredEntries, WritesNegativeAndExtremeNumbersAsPlainDecimals)
{
    load_lines("1.1.1.1 - - [01/Jan/2025:00:00:00 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"a\"\n", false);
    // Set after the load, so the values reach the writer without passing the parser. INT32_MIN is
    // the longest an int32_t can print, eleven characters with its sign.
    set_entry_status_code(0, INT32_MIN);
    set_entry_bytes_sent(0, INT32_MAX);
    set_entry_time(0, {123, 1, 20250, 0, 0, 0});

    export_to("n");

    std::string file = read_file(dir + "/n.csv");
    // The newline in front ties the match to the start of a row; the five-digit year and
    // three-digit day must both come out unshortened.
    EXPECT_NE(file.find("\n\"20250-01-123T00:00:00+00:00\","), std::string::npos) << file;
    EXPECT_NE(file.find(",\"/\",-2147483648,2147483647,\"-\","), std::string::npos) << file;
}

// The suffix is added without looking at the name, so report.csv ends up as report.csv.csv.
TEST_F(ExportFilteredEntries, AppendsCsvEvenToANameEndingInCsv)
{
    export_to("report.csv");
    EXPECT_EQ(read_file(dir + "/report.csv.csv"), CSV_HEADER);
}

// An empty store is not an error: the file is still created and the count reads 0.
TEST_F(ExportFilteredEntries, WritesOnlyTheHeaderWhenNothingWasLoaded)
{
    std::string out = export_to("empty");
    EXPECT_EQ(out, "\nINFO: Schreibe Datei empty.csv...\n"
                   "INFO: 0 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'empty.csv' "
                   "exportiert.\n");
    EXPECT_EQ(read_file(dir + "/empty.csv"), CSV_HEADER);
}

TEST_F(ExportFilteredEntries, OverwritesAnExistingFile)
{
    // Longer than the header, so any old bytes left behind it would make the comparison fail.
    write_file(dir + "/old.csv", std::string(5000, 'x'));
    export_to("old");
    EXPECT_EQ(read_file(dir + "/old.csv"), CSV_HEADER);
}

TEST_F(ExportFilteredEntries, ExportsOnlyTheEntriesThatPassTheFilters)
{
    load_lines("1.1.1.1 - - [01/Jan/2025:00:00:00 +0000] \"GET /a HTTP/1.1\" 200 1 \"-\" \"a\"\n"
               "2.2.2.2 - - [01/Jan/2025:00:00:01 +0000] \"GET /b HTTP/1.1\" 404 1 \"-\" \"a\"\n"
               "3.3.3.3 - - [01/Jan/2025:00:00:02 +0000] \"GET /c HTTP/1.1\" 200 1 \"-\" \"a\"\n",
               false);
    // The 1 beside the status turns the filter into an exclusion: entries with 404 are left out.
    // The table tests use 0 there to keep just the matching ones.
    filters.status_filters[0] = {404, 1};
    filters.status_filter_count = 1;

    std::string out = export_to("filtered");

    std::string file = read_file(dir + "/filtered.csv");
    EXPECT_NE(file.find("\"1.1.1.1\""), std::string::npos);
    EXPECT_EQ(file.find("\"2.2.2.2\""), std::string::npos);
    EXPECT_NE(file.find("\"3.3.3.3\""), std::string::npos);
    EXPECT_NE(out.find("INFO: 2 Logeinträge erfolgreich"), std::string::npos) << out;
}

// The filters are tested for many entries at once ahead of the rows; the
// rows must still be exactly the passing entries in load order, across the
// edges of those batches.
TEST_F(ExportFilteredEntries, WritesThePassingRowsOfALargeStoreInLoadOrder)
{
    // Enough to pass 65536 twice, with a remainder after 131072.
    const int entries = 140000;
    // The address spells out the index, so every row can be told apart: entry 70000 becomes
    // 10.1.17.112.
    std::string text;
    for (int i = 0; i < entries; i++)
        text += "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                std::to_string(i & 255) + " - - [01/Jan/2025:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"a\"\n";
    load_lines(text, false);
    // Besides every fifth entry, the neighbours of 65536 and 131072 are left out, so those two
    // pass alone between excluded ones. In all 28003 entries drop out and 111997 rows remain.
    auto excluded = [](int i) { return i % 5 == 0 || i == 65535 || i == 65537 || i == 131071 || i == 131073; };
    for (int i = 0; i < entries; i++)
        if (excluded(i))
            set_entry_status_code(i, 404);
    filters.status_filters[0] = {404, 1};
    filters.status_filter_count = 1;

    std::string out = export_to("large");

    std::string expected;
    int rows = 0;
    for (int i = 0; i < entries; i++) {
        if (excluded(i))
            continue;
        expected += std::string(entry_at(i).ip_address()) + "\n";
        rows++;
    }
    std::string written;
    std::string file = read_file(dir + "/large.csv");
    // The address is the fourth quoted field of a row.
    for (size_t at = file.find('\n') + 1; at < file.size(); at = file.find('\n', at) + 1) {
        size_t start = at;
        // Quotes one to six open and close the first three fields and the seventh opens the
        // address. Counting works because none of those three fields contains a quote here.
        for (int quote = 0; quote < 7; quote++)
            start = file.find('"', start) + 1;
        written += file.substr(start, file.find('"', start) - start) + "\n";
    }
    // A plain truth check, so a failure does not print two texts of more than a hundred thousand
    // lines.
    EXPECT_TRUE(written == expected) << "the rows differ from the passing entries";
    EXPECT_NE(out.find("INFO: " + std::to_string(rows) + " Logeinträge erfolgreich"), std::string::npos) << out;
}

TEST_F(ExportFilteredEntries, ReportsAFileThatCannotBeCreated)
{
    // Missing directories are not created, and the announcement is printed before the attempt, so
    // both lines appear.
    std::string out = export_to("missing/dir/out");
    EXPECT_EQ(out, "\nINFO: Schreibe Datei missing/dir/out.csv...\n"
                   "ERROR: Kann Datei 'missing/dir/out.csv' nicht erstellen!\n");
}

TEST_F(ExportFilteredEntries, ReportsAFailedWriteInsteadOfSuccess)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    // The device can be opened but refuses every write for lack of space, and the link gives it
    // the name the export will choose. That separates a failed write from a file that cannot be
    // created.
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.csv").c_str()), 0);
    load_lines("1.1.1.1 - - [01/Jan/2025:00:00:00 +0000] \"GET /a HTTP/1.1\" 200 1 \"-\" \"a\"\n", false);

    std::string out = export_to("full");

    EXPECT_EQ(out, "\nINFO: Schreibe Datei full.csv...\n"
                   "ERROR: Fehler beim Schreiben der Datei 'full.csv'!\n");
}

TEST_F(ExportFilteredEntries, ReportsAFailedWriteOfManyRows)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.csv").c_str()), 0);
    // More than the stream's buffer, so the failure shows while rows are written.
    std::string lines;
    for (int i = 0; i < 3000; i++)
        lines += "1.1.1.1 - - [01/Jan/2025:00:00:00 +0000] \"GET /" + std::string(500, 'a') +
                 " HTTP/1.1\" 200 1 \"-\" \"a\"\n";
    load_lines(lines, false);

    std::string out = export_to("full");

    EXPECT_EQ(out, "\nINFO: Schreibe Datei full.csv...\n"
                   "ERROR: Fehler beim Schreiben der Datei 'full.csv'!\n");
}

TEST_F(ExportFilteredEntries, AsksForTheNameAndLeavesTheRestOfTheLine)
{
    std::string rest;
    // Blank lines and leading blanks are skipped and the name ends at the next blank, giving q.
    // The newline after the prompt in the expected text is the one that opens the INFO message.
    std::string out = with_stdin("\n  \n q second word\nnext\n", [&] {
        export_filtered_entries(nullptr, clear_input_buffer);
        char buf[64] = {};
        if (fgets(buf, sizeof buf, stdin) != nullptr)
            rest = buf;
    });
    EXPECT_EQ(out, "Dateiname für Timesketch-Export eingeben (ohne .csv): \n"
                   "INFO: Schreibe Datei q.csv...\n"
                   "INFO: 0 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'q.csv' "
                   "exportiert.\n");
    EXPECT_EQ(read_file(dir + "/q.csv"), CSV_HEADER);
    EXPECT_EQ(rest, " second word\n");
}

// Ninety characters are consumed for the name and the suffix comes on top; the fgets afterwards
// shows that TAIL is still waiting in the stream.
TEST_F(ExportFilteredEntries, CutsATypedNameToNinetyCharacters)
{
    std::string name(90, 'n');
    std::string rest;
    with_stdin(name + "TAIL\n", [&] {
        export_filtered_entries(nullptr, clear_input_buffer);
        char buf[64] = {};
        if (fgets(buf, sizeof buf, stdin) != nullptr)
            rest = buf;
    });
    struct stat st;
    EXPECT_EQ(stat((dir + "/" + name + ".csv").c_str(), &st), 0);
    EXPECT_EQ(rest, "TAIL\n");
}

// Standard input ends at once, so the error follows the prompt on the same line.
TEST_F(ExportFilteredEntries, RefusesTheExportWhenNoNameCanBeRead)
{
    std::string out = with_stdin("", [] { export_filtered_entries(nullptr, clear_input_buffer); });
    EXPECT_EQ(out, "Dateiname für Timesketch-Export eingeben (ohne .csv): ERROR: Ungültiger Dateiname!\n");
}

// The file is read by tools, not by a terminal: its fields keep the log's
// bytes even while the console escapes them.
TEST_F(ExportFilteredEntries, KeepsControlBytesWhileStandardOutputIsATerminal)
{
    load_lines("10.0.0.1 - - [31/Aug/2025:00:11:42 +0000] \"GET /\x1B[2J HTTP/1.1\" 200 5 \"-\" "
               "\"\x1B]0;PWNED\x07\"\n",
               false);
    // Output is being captured here, so the override is what makes the program take it for a
    // terminal. It is put back to -1 once the export is done.
    set_stdout_is_terminal(1);
    export_to("raw");
    set_stdout_is_terminal(-1);
    std::string csv = read_file(dir + "/raw.csv");
    EXPECT_NE(csv.find(",\"/\x1B[2J\",200,5,\"-\",\"\x1B]0;PWNED\x07\","), std::string::npos) << csv;
}
