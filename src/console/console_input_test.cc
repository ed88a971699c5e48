/*
 * Feeds scripted input to the console readers and compares the returned value and the exact
 * printed text. Table tests start a fresh input for each row, while tests with several reads on
 * one input show what a reader leaves in the stream for the next. The tests of quitting run in a
 * child process, because that path ends the program.
 */
#include "console/console_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace
{

struct MenuCase {
    const char *input;
    int expected;
};

// Checks the output too: the menu reader prints neither prompt nor error, so even a refused word
// must leave it empty.
TEST(ReadMenuInput, MapsEachWordToAChoiceOrACode)
{
    // The reader looks at five characters, so 123456 is judged as 12345 and is still above 999.
    // The input -1 parses as a number but falls below 0, and a last word without a line break
    // still counts.
    const std::vector<MenuCase> cases = {
        {"7\n", 7},
        {"  7  \n", 7},
        {"\t7\n", 7},
        {"0\n", 0},
        {"999\n", 999},
        {"+3\n", 3},
        {"1000\n", NAV_INVALID},
        {"-1\n", NAV_INVALID},
        {"abc\n", NAV_INVALID},
        {"2x\n", NAV_INVALID},
        {"*\n", NAV_INVALID},
        {"123456\n", NAV_INVALID},
        {"b\n", NAV_BACK},
        {"B\n", NAV_BACK},
        {"m\n", NAV_MAIN_MENU},
        {"M\n", NAV_MAIN_MENU},
        {"q\n", NAV_QUIT},
        {"Q\n", NAV_QUIT},
        {"bb\n", NAV_INVALID},
        {"back\n", NAV_INVALID},
        {"b1\n", NAV_INVALID},
        {"\n\n\n4\n", 4},
        {"5", 5},
        {"", NAV_QUIT},
        {"\n  \n", NAV_QUIT},
    };
    for (const MenuCase &c : cases) {
        int got = 0;
        std::string out = with_stdin(c.input, [&] { got = read_menu_input(); });
        EXPECT_EQ(got, c.expected) << "input: \"" << c.input << "\"";
        EXPECT_EQ(out, "") << "input: \"" << c.input << "\"";
    }
}

// The first read takes 7 and drops the 8. The second stops after 12345, and the leftover 6 must go
// with its line, or the third read would return 6 instead of 2.
TEST(ReadMenuInput, DropsTheRestOfTheLineAfterTheWord)
{
    std::vector<int> got;
    with_stdin("7 8\n123456\n2\n", [&] {
        for (int i = 0; i < 3; i++)
            got.push_back(read_menu_input());
    });
    EXPECT_EQ(got, (std::vector<int>{7, NAV_INVALID, 2}));
}

// The second read runs into the end; the third finds the end already recorded in the stream and
// returns without reading.
TEST(ReadMenuInput, KeepsReturningQuitOnceTheInputHasEnded)
{
    std::vector<int> got;
    with_stdin("3\n", [&] {
        for (int i = 0; i < 3; i++)
            got.push_back(read_menu_input());
    });
    EXPECT_EQ(got, (std::vector<int>{3, NAV_QUIT, NAV_QUIT}));
}

// Guards against a reader keeping its own end flag, which would make the second input look
// finished before its 12 was read.
TEST(ReadMenuInput, ReadsAFreshInputAfterAnEarlierOneEnded)
{
    int first = 0;
    int second = 0;
    with_stdin("", [&] { first = read_menu_input(); });
    with_stdin("12\n", [&] { second = read_menu_input(); });
    EXPECT_EQ(first, NAV_QUIT);
    EXPECT_EQ(second, 12);
}

// Starts from a known state because the quit tests match the store's reported byte count exactly.
class HandleMenuShortcuts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset_run_state();
    }
};

TEST_F(HandleMenuShortcuts, ReturnsEveryCodeButQuitUnchanged)
{
    for (int code : {0, 5, 999, NAV_INVALID, NAV_BACK, NAV_MAIN_MENU}) {
        int got = 0;
        std::string out = capture_stdout([&] { got = handle_menu_shortcuts(code); });
        EXPECT_EQ(got, code);
        EXPECT_EQ(out, "");
    }
}

// The child sends its standard output to standard error, where the death
// test can see the farewell and the store's free report.
TEST_F(HandleMenuShortcuts, QuitSaysGoodbyeFreesTheStoreAndExitsWithZero)
{
    // The statement runs in a child, so freeing the store and ending the process leave the test
    // program itself running.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            handle_menu_shortcuts(NAV_QUIT);
        },
        testing::ExitedWithCode(0), "^Programmende\n\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n$");
}

TEST_F(HandleMenuShortcuts, EndOfInputAtAMenuEndsTheProgramLikeQuit)
{
    EXPECT_EXIT(with_stdin("",
                           [] {
                               // Done inside the callback because with_stdin collects standard
                               // output for its result; the switch to standard error has to come
                               // after that.
                               dup2(2, 1);
                               handle_menu_shortcuts(read_menu_input());
                           }),
                testing::ExitedWithCode(0),
                "^Programmende\n\nDEBUG: 9024000 Bytes Speicher werden freigegeben\n$");
}

// The output is the complete text of the call, with a prompt for every attempt, so a missing or
// extra question fails the case.
struct ValueCase {
    std::string input;
    int expected;
    std::string output;
};

const std::string NO_NUMBER_4O4 = "ERROR: '4o4' ist keine gültige Zahl. Bitte erneut versuchen.\n";
// The bounds in this text must match the 100 and 599 passed to safe_read_integer below.
const std::string STATUS_RANGE = "ERROR: Wert muss zwischen 100 und 599 liegen. Bitte erneut versuchen.\n";

TEST(SafeReadInteger, AsksAgainUntilANumberWithinTheRangeOrALetter)
{
    const std::string p = "Code: ";
    // Longer than the 49 characters a number reader keeps, so the error message quotes only 49 of
    // the 60.
    const std::string long_word(60, 'x');
    // Words that are no whole decimal number get one message, numbers out of range the other.
    // 0x1F4 is of the first sort, since base 10 stops at the x. The row of 23 nines exceeds long,
    // is clamped by strtol and so gets the range message. Rows whose input ends after an error
    // still expect a second prompt before NAV_QUIT.
    const std::vector<ValueCase> cases = {
        {"404\n", 404, p},
        {"+200\n", 200, p},
        {"100\n", 100, p},
        {"599\n", 599, p},
        {"200 300\n", 200, p},
        {"\n\n  \n200\n", 200, p},
        {"99\n404\n", 404, p + STATUS_RANGE + p},
        {"600\n500\n", 500, p + STATUS_RANGE + p},
        {"4o4\n200\n", 200, p + NO_NUMBER_4O4 + p},
        {"0x1F4\n200\n", 200, p + "ERROR: '0x1F4' ist keine gültige Zahl. Bitte erneut versuchen.\n" + p},
        {"*\n200\n", 200, p + "ERROR: '*' ist keine gültige Zahl. Bitte erneut versuchen.\n" + p},
        {"+\n200\n", 200, p + "ERROR: '+' ist keine gültige Zahl. Bitte erneut versuchen.\n" + p},
        {"12345678901\n200\n", 200, p + STATUS_RANGE + p},
        {"99999999999999999999999\n200\n", 200, p + STATUS_RANGE + p},
        {long_word + "\n200\n", 200,
         p + "ERROR: '" + std::string(49, 'x') + "' ist keine gültige Zahl. Bitte erneut versuchen.\n" + p},
        {"b\n", NAV_BACK, p},
        {"B\n", NAV_BACK, p},
        {"m\n", NAV_MAIN_MENU, p},
        {"Q\n", NAV_QUIT, p},
        {"", NAV_QUIT, p},
        {"4o4\n", NAV_QUIT, p + NO_NUMBER_4O4 + p},
        {"4o4", NAV_QUIT, p + NO_NUMBER_4O4 + p},
    };
    for (const ValueCase &c : cases) {
        int got = 0;
        std::string out = with_stdin(c.input, [&] { got = safe_read_integer(p.c_str(), 100, 599); });
        EXPECT_EQ(got, c.expected) << "input: \"" << c.input << "\"";
        EXPECT_EQ(out, c.output) << "input: \"" << c.input << "\"";
    }
}

TEST(SafeReadInteger, AnEmptyPromptPrintsNothing)
{
    int got = 0;
    std::string out = with_stdin("1\n", [&] { got = safe_read_integer("", 0, 1); });
    EXPECT_EQ(got, 1);
    EXPECT_EQ(out, "");
}

// The prompt must go out as plain text; used as a printf format, its percent signs would ask for
// arguments that do not exist.
TEST(SafeReadInteger, PrintsAPromptWithPercentSignsAsItIs)
{
    std::string out = with_stdin("1\n", [] { safe_read_integer("100%s %d: ", 0, 1); });
    EXPECT_EQ(out, "100%s %d: ");
}

// The first call takes 1 and drops the 2 together with the line break, so the second call starts
// at the line holding 0.
TEST(SafeReadInteger, LeavesTheNextLineForTheNextQuestion)
{
    int first = 0;
    int second = 0;
    with_stdin("1 2\n0\n", [&] {
        first = safe_read_integer("", 0, 1);
        second = safe_read_integer("", 0, 1);
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// A star returns -1, but a typed -1 is below the minimum and is refused, so the result -1 can only
// mean any value.
TEST(SafeReadTimeComponentWithWildcard, TakesAStarAsAnyAndOtherwiseANumberInRange)
{
    const std::string p = "Stunde (0-23) (oder * für beliebig): ";
    const std::string range =
        "ERROR: Wert muss zwischen 0 und 23 liegen oder '*' sein. Bitte erneut versuchen.\n";
    // The star counts only as the whole word: two stars are neither wildcard nor number. As with
    // the other number reader, an error is followed by the full prompt again, even when the input
    // has already ended.
    const std::vector<ValueCase> cases = {
        {"*\n", -1, p},
        {"0\n", 0, p},
        {"23\n", 23, p},
        {"\n7\n", 7, p},
        {"-1\n*\n", -1, p + range + p},
        {"24\n5\n", 5, p + range + p},
        {"**\n5\n", 5, p + "ERROR: '**' ist keine gültige Zahl oder '*'. Bitte erneut versuchen.\n" + p},
        {"x5\n5\n", 5, p + "ERROR: 'x5' ist keine gültige Zahl oder '*'. Bitte erneut versuchen.\n" + p},
        {"b\n", NAV_BACK, p},
        {"M\n", NAV_MAIN_MENU, p},
        {"q\n", NAV_QUIT, p},
        {"", NAV_QUIT, p},
        {"24", NAV_QUIT, p + range + p},
    };
    for (const ValueCase &c : cases) {
        int got = 0;
        std::string out = with_stdin(
            c.input, [&] { got = safe_read_time_component_with_wildcard("Stunde (0-23)", 0, 23); });
        EXPECT_EQ(got, c.expected) << "input: \"" << c.input << "\"";
        EXPECT_EQ(out, c.output) << "input: \"" << c.input << "\"";
    }
}

struct StringCase {
    std::string input;
    int expected;
    // What the buffer must hold afterwards: the accepted word, the navigation letter itself, or an
    // empty string when nothing was ever stored.
    const char *text;
    std::string output;
};

TEST(SafeReadString, TakesOneWordThatFitsAndRefusesLongerOnes)
{
    const std::string p = "Text: ";
    const std::string too_long = "ERROR: Eingabe zu lang. Bitte erneut versuchen.\n";
    // With a size of 10, the eight letters of ATYPICAL are the longest word accepted; a ninth
    // makes it too long. The refused word never reaches the buffer, so the rows that end after it
    // expect empty text.
    const std::vector<StringCase> cases = {
        {"ATYPICAL\n", 0, "ATYPICAL", p},
        {"ATYPICALX\nGET\n", 0, "GET", p + too_long + p},
        {std::string(5000, 'A') + "\nGET\n", 0, "GET", p + too_long + p},
        {"Long Payload\n", 0, "Long", p},
        {"\n\n  get  \n", 0, "get", p},
        {"M2\n", 0, "M2", p},
        {"42\n", 0, "42", p},
        {"*\n", 0, "*", p},
        {"m\n", NAV_MAIN_MENU, "m", p},
        {"B\n", NAV_BACK, "B", p},
        {"q\n", NAV_QUIT, "q", p},
        {"", NAV_QUIT, "", p},
        {"ATYPICALX\n", NAV_QUIT, "", p + too_long + p},
        {"ATYPICALX", NAV_QUIT, "", p + too_long + p},
    };
    for (const StringCase &c : cases) {
        // The reader is told of 10 bytes; the bytes beyond must stay untouched.
        char buffer[32];
        // The marks make any write past the tenth byte visible, and the terminator in front lets
        // an untouched buffer compare as empty text.
        memset(buffer, '#', sizeof buffer);
        buffer[0] = '\0';
        int got = 0;
        std::string out = with_stdin(c.input, [&] { got = safe_read_string(p.c_str(), buffer, 10); });
        EXPECT_EQ(got, c.expected) << "input: \"" << c.input.substr(0, 20) << "\"";
        EXPECT_STREQ(buffer, c.text) << "input: \"" << c.input.substr(0, 20) << "\"";
        EXPECT_EQ(out, c.output) << "input: \"" << c.input.substr(0, 20) << "\"";
        EXPECT_EQ(std::string(buffer + 10, sizeof buffer - 10), std::string(sizeof buffer - 10, '#'));
    }
}

// With a size of 2 the limit is one character, and one character already counts as too long. The
// word is refused, the repeated question meets the end of input, and the buffer keeps its mark.
TEST(SafeReadString, RefusesEveryWordWhenTheBufferHoldsNoCharacter)
{
    char buffer[2] = {'#', '#'};
    int got = 0;
    std::string out = with_stdin("a\n", [&] { got = safe_read_string("", buffer, 2); });
    EXPECT_EQ(got, NAV_QUIT);
    EXPECT_EQ(out, "ERROR: Eingabe zu lang. Bitte erneut versuchen.\n");
    EXPECT_EQ(buffer[0], '#');
}

struct ReaderAtEnd {
    std::string prompt;
    std::function<int()> read;
    // The first read's return value: the number itself for the number readers, but 0 for the
    // string reader, which puts its word in the buffer.
    int answer;
};

// The last answer of a script often lacks its line break: every reader that
// comes after it must still show its prompt before it meets the end.
TEST(ValueReaders, ShowTheirPromptWhenTheLastAnswerHadNoLineBreak)
{
    char buffer[10];
    const std::vector<ReaderAtEnd> readers = {
        {"Code: ", [] { return safe_read_integer("Code: ", 0, 9); }, 7},
        {"Text: ", [&] { return safe_read_string("Text: ", buffer, sizeof buffer); }, 0},
        {"Tag (1-31) (oder * für beliebig): ",
         [] { return safe_read_time_component_with_wildcard("Tag (1-31)", 1, 31); }, 7},
    };
    for (const ReaderAtEnd &r : readers) {
        std::vector<int> got;
        // Taking the 7 already runs into the end of input, so the two later reads find it ended
        // beforehand. Three prompts are still expected, one per call.
        std::string out = with_stdin("7", [&] {
            for (int i = 0; i < 3; i++)
                got.push_back(r.read());
        });
        EXPECT_EQ(got, (std::vector<int>{r.answer, NAV_QUIT, NAV_QUIT})) << r.prompt;
        EXPECT_EQ(out, r.prompt + r.prompt + r.prompt);
    }
}

// The whole first line goes, spaces included, so the menu reader that follows sees 9 and not a
// word of the dropped text.
TEST(ClearInputBuffer, DropsUpToAndIncludingTheLineBreak)
{
    int got = 0;
    with_stdin("rest of line\n9\n", [&] {
        clear_input_buffer();
        got = read_menu_input();
    });
    EXPECT_EQ(got, 9);
}

// Without a line break to find, the loop has to stop at the end of input instead of running on;
// the next read then reports NAV_QUIT.
TEST(ClearInputBuffer, StopsAtTheEndOfInput)
{
    int got = 0;
    with_stdin("no line break", [&] {
        clear_input_buffer();
        got = read_menu_input();
    });
    EXPECT_EQ(got, NAV_QUIT);
}

} // namespace
