/*
 * Feeds whole log lines to parse_simple_log_line and checks the entry it stores or, since a
 * malformed line ends the process, the output and exit status of a child process. The store is
 * shared by the whole process: the fixture resets it before its tests, and parse() writes record 0
 * again on each call, so one result must be checked before the next line is parsed. The tests
 * without the fixture call the message builder and the small text helpers directly.
 */
#include "input/format/line_parser.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "test_support.h"

namespace {

const char *const HELP_EXAMPLE =
    "0.0.0.0 - - [31/Aug/2025:00:11:42 +0000] \"GET /.git/config HTTP/1.1\" 400 255 \"-\" \"Mozilla/5.0\" \"-\"\n";

// The line around a request text, with the help example's other fields.
std::string
with_request(const std::string &request)
{
    // The request goes in unescaped, so a quote within it would end it. Status 200 and the agent
    // UA behind it show whether the parser came out past the closing quote.
    return "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"" + request + "\" 200 10 \"-\" \"UA\"\n";
}

class ParseSimpleLogLine : public testing::Test {
protected:
    void SetUp() override { reset_run_state(); }

    // Parses line into record 0 and returns it.
    const Entry &parse(const std::string &line)
    {
        EXPECT_EQ(1, parse_simple_log_line(line.c_str(), 0, "some/access.log"));
        return entry_at(0);
    }
};

TEST_F(ParseSimpleLogLine, FillsEveryFieldOfTheHelpExample)
{
    const Entry &e = parse(HELP_EXAMPLE);
    EXPECT_STREQ("0.0.0.0", e.ip_address());
    EXPECT_STREQ("GET", e.method());
    EXPECT_STREQ("/.git/config", e.url_path());
    EXPECT_EQ(400, e.status_code());
    EXPECT_EQ(255, e.bytes_sent());
    EXPECT_EQ(31, e.time().day);
    EXPECT_EQ(8, e.time().month);
    EXPECT_EQ(2025, e.time().year);
    EXPECT_EQ(0, e.time().hour);
    EXPECT_EQ(11, e.time().minute);
    EXPECT_EQ(42, e.time().second);
    EXPECT_STREQ("-", e.referrer());
    EXPECT_STREQ("Mozilla/5.0", e.user_agent());
    EXPECT_STREQ("some/access.log", e.source_file());
    EXPECT_EQ(0, e.annotated());
    EXPECT_STREQ("", e.annotation());
}

TEST_F(ParseSimpleLogLine, StampsTheLocalTimeOfParsing)
{
    const Entry &e = parse(HELP_EXAMPLE);
    // The clock differs from run to run, so the shape is checked: d means a digit, other
    // characters mean themselves. The fallback text UNKNOWN has 7 characters instead of 19 and
    // fails the size check, which also guards the indexing below.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    std::string stamp = e.parsing_timestamp();
    ASSERT_EQ(shape.size(), stamp.size()) << stamp;
    for (size_t i = 0; i < shape.size(); i++) {
        if (shape[i] == 'd')
            EXPECT_TRUE(isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(shape[i], stamp[i]) << stamp;
    }
}

TEST_F(ParseSimpleLogLine, CutsTheSourcePathToItsField)
{
    std::string path(300, 'p');
    parse_simple_log_line(HELP_EXAMPLE, 0, path.c_str());
    EXPECT_EQ(std::string(255, 'p'), entry_at(0).source_file());
}

struct RequestCase {
    const char *why;
    std::string request;
    const char *method;
    std::string url;
};

TEST_F(ParseSimpleLogLine, TellsMethodsFromAtypicalRequests)
{
    // A method is one to ten ASCII letters before a space; ABCDEFGHIJ passes with ten, though its
    // field keeps nine. For the lone GET the first token runs to the next space and takes in the
    // closing quote, which is no letter, so the request text lands in the URL. A slash and 8190
    // letters make the 8191 characters a URL keeps.
    const RequestCase cases[] = {
        {"lower-case letters are a method", "get /x HTTP/1.1", "get", "/x"},
        {"the protocol is dropped", "POST /form?a=1 HTTP/2.0", "POST", "/form?a=1"},
        {"blanks after the method are skipped", "GET  \t/x HTTP/1.1", "GET", "/x"},
        {"a path without protocol", "GET /x", "GET", "/x"},
        {"a 10-letter method keeps 9 letters", "ABCDEFGHIJ /x HTTP/1.1", "ABCDEFGHI", "/x"},
        {"an 11-letter word is no method", "ABCDEFGHIJK /x HTTP/1.1", "ATYPICAL", "ABCDEFGHIJK /x HTTP/1.1"},
        {"a digit makes it no method", "G3T /x HTTP/1.1", "ATYPICAL", "G3T /x HTTP/1.1"},
        {"escaped bytes of a binary request", "\\x16\\x03\\x01\\x00", "ATYPICAL", "\\x16\\x03\\x01\\x00"},
        {"an empty request", "", "ATYPICAL", ""},
        {"one word runs into the closing quote", "GET", "ATYPICAL", "GET"},
        {"a long path is cut to its field", std::string("GET /") + std::string(9000, 'a') + " HTTP/1.1", "GET",
         std::string("/") + std::string(8190, 'a')},
        {"a long atypical request is cut to its field", std::string(9000, '.'), "ATYPICAL", std::string(8191, '.')},
    };
    for (const RequestCase &c : cases) {
        const Entry &e = parse(with_request(c.request));
        EXPECT_STREQ(c.method, e.method()) << c.why;
        EXPECT_EQ(c.url, e.url_path()) << c.why;
        // Cutting shortens the stored length and not the parser's way through the line, so status
        // and agent must be right even behind a request of 9000 characters.
        EXPECT_EQ(200, e.status_code()) << c.why;
        EXPECT_STREQ("UA", e.user_agent()) << c.why;
    }
}

struct TimeCase {
    const char *why;
    const char *bracket;
    LogTime time;
};

TEST_F(ParseSimpleLogLine, ReadsTheTimeAsWritten)
{
    // A separator is stepped over where there is one, and a number without digits reads as 0 and
    // moves nothing. In Sept three letters give month 9, then the cursor rests on the t, and year
    // and clock read 0. In xx/Feb the xx is taken for the month, giving 1, and the year is sought
    // at the F. The zone does not shift the clock time.
    const TimeCase cases[] = {
        {"a zone offset is ignored", "[01/Dec/2024:23:59:58 +0200]", {1, 12, 2024, 23, 59, 58}},
        {"an unknown month is January", "[05/Mai/2024:10:20:30 +0000]", {5, 1, 2024, 10, 20, 30}},
        {"a month is case-sensitive", "[05/aug/2024:10:20:30 +0000]", {5, 1, 2024, 10, 20, 30}},
        {"a short month name stops at the slash", "[05/Au/2024:10:20:30 +0000]", {5, 1, 2024, 10, 20, 30}},
        {"a four-letter month zeroes the rest", "[05/Sept/2024:10:20:30 +0000]", {5, 9, 0, 0, 0, 0}},
        {"a missing separator reads as 0", "[05/Jun/2024 10:20:30 +0000]", {5, 6, 2024, 0, 0, 0}},
        {"no digits read as 0", "[xx/Feb/yyyy:10:20:30]", {0, 1, 0, 0, 0, 0}},
        {"numbers beyond 32 bits saturate", "[99999999999/Mar/2024:10:20:30]", {2147483647, 3, 2024, 10, 20, 30}},
    };
    for (const TimeCase &c : cases) {
        std::string line = std::string("1.2.3.4 - - ") + c.bracket + " \"GET / HTTP/1.1\" 200 1 \"-\" \"UA\"\n";
        const Entry &e = parse(line);
        EXPECT_EQ(c.time.day, e.time().day) << c.why;
        EXPECT_EQ(c.time.month, e.time().month) << c.why;
        EXPECT_EQ(c.time.year, e.time().year) << c.why;
        EXPECT_EQ(c.time.hour, e.time().hour) << c.why;
        EXPECT_EQ(c.time.minute, e.time().minute) << c.why;
        EXPECT_EQ(c.time.second, e.time().second) << c.why;
        EXPECT_STREQ("GET", e.method()) << c.why;
    }
}

TEST_F(ParseSimpleLogLine, CutsTextFieldsToTheirWidths)
{
    std::string ip(60, '1');
    std::string referrer(200, 'r');
    std::string agent(300, 'u');
    const Entry &e = parse(ip + " - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"" + referrer +
                              "\" \"" + agent + "\"\n");
    // A field keeps one character less than its width: 60, 200 and 300 characters become 49, 127
    // and 255.
    EXPECT_EQ(std::string(49, '1'), e.ip_address());
    EXPECT_EQ(std::string(127, 'r'), e.referrer());
    EXPECT_EQ(std::string(255, 'u'), e.user_agent());
    // The entry knows which texts were cut, and a text that just fits was not.
    EXPECT_EQ(CUT_IP_ADDRESS | CUT_REFERRER | CUT_USER_AGENT, e.cut_fields());
    // Texts of exactly 49, 127 and 255 characters fill their fields without loss, so no bit may be
    // set: the mark needs at least one character more.
    const Entry &fits = parse(std::string(49, '1') + " - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 " +
                              "\"" + std::string(127, 'r') + "\" \"" + std::string(255, 'u') + "\"\n");
    EXPECT_EQ(0, fits.cut_fields());
    EXPECT_EQ(255u, fits.user_agent_length());
    const Entry &long_method = parse("1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET " +
                                     std::string(9000, 'p') + " HTTP/1.1\" 200 1 \"-\" \"UA\"\n");
    EXPECT_EQ(CUT_URL_PATH, long_method.cut_fields());
    EXPECT_EQ(URL_PATH_WIDTH - 1, long_method.url_path_length());
    EXPECT_STREQ("UA", long_method.user_agent());
}

struct LineCase {
    const char *why;
    std::string line;
    const char *ip;
    int status;
    int bytes;
    const char *referrer;
    const char *agent;
};

TEST_F(ParseSimpleLogLine, HandlesTheEndsAndBlanksOfALine)
{
    // One final line feed and then one final carriage return are taken off before the fields are
    // read; with two line feeds, the first stays in the unclosed agent. The time is reached by
    // passing three words, so a user name may replace a dash. The parser knows no escapes, so the
    // quote behind a backslash closes the referrer. 4294967296 saturates to 2147483647.
    const LineCase cases[] = {
        {"no final line break", "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"r\" \"UA\"",
         "1.2.3.4", 200, 1, "r", "UA"},
        {"a cut-off user agent ends before the line break",
         "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"r\" \"Mozilla (cut\n", "1.2.3.4", 200,
         1, "r", "Mozilla (cut"},
        {"and before a carriage return",
         "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"r\" \"Mozilla (cut\r\n", "1.2.3.4", 200,
         1, "r", "Mozilla (cut"},
        {"only one line break is dropped",
         "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"r\" \"cut\n\n", "1.2.3.4", 200, 1, "r",
         "cut\n"},
        {"leading blanks and tabs between fields",
         " \t1.2.3.4 - - [31/Aug/2025:00:11:42 +0000]\t\"GET / HTTP/1.1\"\t200\t1\t\"r\"\t\"UA\"\n", "1.2.3.4", 200, 1,
         "r", "UA"},
        {"fields after the user agent are ignored",
         "1.2.3.4 - user [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 404 0 \"\" \"\" \"10.0.0.1\" extra\n",
         "1.2.3.4", 404, 0, "", ""},
        {"a backslash is an ordinary character",
         "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"a\\\" \"UA\"\n", "1.2.3.4", 200, 1,
         "a\\", "UA"},
        {"status and bytes saturate",
         "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 4294967296 99999999999999999999 \"r\" \"UA\"\n",
         "1.2.3.4", 2147483647, 2147483647, "r", "UA"},
    };
    for (const LineCase &c : cases) {
        const Entry &e = parse(c.line);
        EXPECT_STREQ(c.ip, e.ip_address()) << c.why;
        EXPECT_EQ(c.status, e.status_code()) << c.why;
        EXPECT_EQ(c.bytes, e.bytes_sent()) << c.why;
        EXPECT_STREQ(c.referrer, e.referrer()) << c.why;
        EXPECT_STREQ(c.agent, e.user_agent()) << c.why;
    }
}

TEST_F(ParseSimpleLogLine, StopsTheTextAtANulByte)
{
    std::string line = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"r\" \"Moz";
    // Appended as a character, because a literal with a NUL inside would end there when made into
    // a string. The agent is left unclosed and runs to the end of the text.
    line += '\0';
    line += "illa\"\n";
    EXPECT_EQ(1, parse_simple_log_line(line.c_str(), 0, "x"));
    EXPECT_STREQ("Moz", entry_at(0).user_agent());
}

TEST_F(ParseSimpleLogLine, WritesTheGivenIndex)
{
    capture_stdout([] {
        // The parser does not count the entry, and making room is also the caller's part, so both
        // are done three times to reach index 2.
        for (int i = 0; i < 3; i++) {
            mem_expand_dynamically();
            total_entries++;
        }
    });
    parse_simple_log_line(HELP_EXAMPLE, 2, "x");
    EXPECT_STREQ("0.0.0.0", entry_at(2).ip_address());
}

// Escapes text for a POSIX extended regular expression.
std::string
literal_regex(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The messages hold brackets, dots and parentheses. Unescaped, the bracketed time pattern
        // would match a single character out of a set.
        if (strchr("\\^$.|?*+()[]{}", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

const char *const FREE_REPORT = "\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n";

// Parses line in a child with standard output sent to standard error, where
// the death test can see it, and expects exactly the message and the free
// report, then exit status 1.
void
expect_fatal(const std::string &line, const std::string &message)
{
    // The block runs in a child process, so neither dup2 nor the exit reaches the test program.
    // The anchors demand that the output be this text and no more.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            parse_simple_log_line(line.c_str(), 0, "x");
        },
        testing::ExitedWithCode(1), std::string("^") + literal_regex(message + FREE_REPORT) + "$");
}

const std::string FORMAT_ERROR = "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n";

TEST_F(ParseSimpleLogLine, EndsTheRunOnAMissingTimestamp)
{
    const std::string message_start = FORMAT_ERROR +
                                      "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes "
                                      "Format haben:\n[DD/MMM/YYYY:HH:MM:SS +0000]\nLogeintrag: ";
    const std::string no_bracket = "1.2.3.4 - - 31/Aug/2025:00:11:42 \"GET / HTTP/1.1\" 200 1 \"-\" \"UA\"\n";
    expect_fatal(no_bracket, message_start + no_bracket + "\n");
    // The line is echoed with its own line break and the message adds one more, so a lone line
    // break shows as two and the empty line below as one.
    expect_fatal("\n", message_start + "\n\n");
    expect_fatal(" \t \n", message_start + " \t \n\n");
    expect_fatal("", message_start + "\n");
}

TEST_F(ParseSimpleLogLine, EndsTheRunOnAMissingRequestQuote)
{
    const std::string line = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] GET / HTTP/1.1 200 1 \"-\" \"UA\"\n";
    expect_fatal(line, FORMAT_ERROR +
                           "Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten. Diese steht innerhalb eines "
                           "Strings zusammen mit dem URL-Pfad:\n\"GET /.git/config HTTP/1.1\"\nLogeintrag: " +
                           line + "\n");
}

TEST_F(ParseSimpleLogLine, EndsTheRunOnAMissingReferrerQuote)
{
    const std::string message_start =
        FORMAT_ERROR + "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\nLogeintrag: ";
    // A "-" byte count is not a number: the referrer check then meets the dash.
    const std::string dash_bytes = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 - \"-\" \"UA\"\n";
    expect_fatal(dash_bytes, message_start + dash_bytes + "\n");
    // The unclosed request gets past the request check: the path ends at the space, the search for
    // the closing quote runs to the end of the line, and status and bytes read as 0 there. The
    // referrer check is the first to find nothing left.
    const std::string open_request = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\n";
    expect_fatal(open_request, message_start + open_request + "\n");
}

TEST_F(ParseSimpleLogLine, EndsTheRunOnAMissingUserAgentQuote)
{
    const std::string line = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" UA\n";
    expect_fatal(line, FORMAT_ERROR +
                           "Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines "
                           "Strings:\n\"Mozilla/5.0 (compatible; Nmap Scripting Engine; "
                           "https://nmap.org/book/nse.html)\"\nLogeintrag: " +
                           line + "\n");
}

TEST_F(ParseSimpleLogLine, EchoesALongLineWhole)
{
    // The path is longer than the 8191 characters its field keeps, but the message is built from
    // the line itself and not from the cut fields.
    const std::string line = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET /" + std::string(20000, 'a') +
                             " HTTP/1.1\" 200 1 \"-\" UA\n";
    expect_fatal(line, FORMAT_ERROR +
                           "Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines "
                           "Strings:\n\"Mozilla/5.0 (compatible; Nmap Scripting Engine; "
                           "https://nmap.org/book/nse.html)\"\nLogeintrag: " +
                           line + "\n");
}

// How much memory the system could still give, from /proc/meminfo; 0 when
// it does not say.
uint64_t
available_memory()
{
    FILE *f = fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    uint64_t kib = 0;
    // kib stays 0 if no line matches, since sscanf stores a number only after the label fits. The
    // unit kB in /proc/meminfo means 1024 bytes.
    while (fgets(line, sizeof line, f) != nullptr) {
        if (sscanf(line, "MemAvailable: %" SCNu64 " kB", &kib) == 1)
            break;
    }
    fclose(f);
    return kib * 1024;
}

TEST(ParseErrorText, KeepsALineLongerThanIntMaxWhole)
{
    // 100 past INT_MAX is more than the int precision of a printf conversion can state. Three
    // times this length is about 6144 MiB: the line, its message and as much to spare.
    const size_t length = static_cast<size_t>(INT_MAX) + 100;
    // The line and its message, with room to spare for the machine.
    if (available_memory() < 3 * length)
        GTEST_SKIP() << "needs " << 3 * length / (1 << 20) << " MiB of free memory";
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    char *line = static_cast<char *>(mapped);
    memset(line, 'a', length - 1);
    memcpy(line, "x\x1b", 2);
    line[length - 1] = '\n';
    // With 0 the line is appended raw wherever the test runs, so the escape byte must survive. The
    // setting outlives this test, so it is changed again right after the call, before an ASSERT
    // can leave.
    set_stdout_is_terminal(0);
    std::string text = parse_error_text(PARSE_NO_REFERRER, line, length);
    set_stdout_is_terminal(-1);
    const std::string head = "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
                             "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\nLogeintrag: ";
    // The message is its head, the line with its own line break, and one more line break. The size
    // is checked first because the substr and memcmp below rely on it.
    ASSERT_EQ(head.size() + length + 1, text.size());
    EXPECT_EQ(head + "x\x1b" + "aaa", text.substr(0, head.size() + 5));
    EXPECT_EQ("aaa\n\n", text.substr(text.size() - 5));
    EXPECT_EQ(0, memcmp(text.data() + head.size(), line, length));
    munmap(mapped, length);
}

TEST(MonthNameToNumber, KnowsTheTwelveAbbreviations)
{
    const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(i + 1, month_name_to_number(names[i])) << names[i];
    // Three characters are compared, so December passes as Dec. Text that matches no month gives
    // 1, the same as January, and letter case counts.
    EXPECT_EQ(12, month_name_to_number("December"));
    EXPECT_EQ(1, month_name_to_number("Dez"));
    EXPECT_EQ(1, month_name_to_number("De"));
    EXPECT_EQ(1, month_name_to_number(""));
    EXPECT_EQ(1, month_name_to_number("AUG"));
}

TEST(CopyUntilSpace, StopsAtASpaceButNotAtATab)
{
    char dest[8];
    copy_until_space(dest, "ab\tc d", sizeof dest);
    EXPECT_STREQ("ab\tc", dest);
    copy_until_space(dest, "abcdefghijk", sizeof dest);
    EXPECT_STREQ("abcdefg", dest);
    copy_until_space(dest, " x", sizeof dest);
    EXPECT_STREQ("", dest);
    // With a limit of 0 nothing is written, not even a terminator, so dest keeps the empty string
    // of the call before.
    copy_until_space(dest, "untouched", 0);
    EXPECT_STREQ("", dest);
}

TEST(SkipSpaces, SkipsSpacesAndTabsOnly)
{
    const char *text = " \t \nx";
    EXPECT_EQ(text + 3, skip_spaces(text));
    EXPECT_EQ(1, is_space('\t'));
    EXPECT_EQ(0, is_space('\n'));
}

TEST(StartsWith, ComparesBytesCaseSensitively)
{
    EXPECT_EQ(1, starts_with("--input=x", "--input="));
    EXPECT_EQ(1, starts_with("abc", ""));
    EXPECT_EQ(0, starts_with("--INPUT=x", "--input="));
    EXPECT_EQ(0, starts_with("-", "--"));
}

TEST(GetCurrentTimestamp, CutsToTheGivenSize)
{
    char small[5];
    get_current_timestamp(small, sizeof small);
    // Four characters and the terminator fill the 5 bytes, whether the time could be formatted or
    // UNKNOWN took its place.
    EXPECT_EQ(4u, strlen(small));
}

}  // namespace
