#include "input/store/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct EscapeCase {
    std::string text;
    std::string shown;
};

TEST(EscapeControlBytes, WritesControlBytesAsHexAndKeepsOtherText)
{
    const std::vector<EscapeCase> cases = {
        {"", ""},
        {"Mozilla/5.0 (X11; Linux) ~", "Mozilla/5.0 (X11; Linux) ~"},
        {"\x1B]0;PWNED\x07\x1B[2J", "\\x1B]0;PWNED\\x07\\x1B[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\n\r\x1F\x7F", "\\x09\\x0A\\x0D\\x1F\\x7F"},
        // The C1 controls in UTF-8, first and last of their range.
        {"\xC2\x80x\xC2\x9B" "1m\xC2\x9F", "\\xC2\\x80x\\xC2\\x9B1m\\xC2\\x9F"},
        // Just past the C1 range: a no-break space and the copyright sign.
        {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        {"Grüße, € und 日本", "Grüße, € und 日本"},
        // A continuation byte in the C1 range that belongs to another
        // character (the euro sign E2 82 AC) or to none, and a lone 0xC2 at
        // the end, are no C1 controls in UTF-8.
        {"\xE2\x82\xAC \x9B \xC2", "\xE2\x82\xAC \x9B \xC2"},
        {"\\x1B stays as typed", "\\x1B stays as typed"},
    };
    for (const EscapeCase &c : cases)
        EXPECT_EQ(escape_control_bytes(c.text), c.shown) << "text: " << c.shown;
}

TEST(EscapeControlBytes, WritesCharactersThatHideOrTurnTextAsTheirBytes)
{
    const std::vector<EscapeCase> cases = {
        // The right-to-left override that makes "/admin/gnp.php" read as a
        // picture, and its pop.
        {"/admin/\xE2\x80\xAEgnp.php\xE2\x80\xAC", "/admin/\\xE2\\x80\\xAEgnp.php\\xE2\\x80\\xAC"},
        // The first and last of each range: the zero-width space to the
        // right-to-left mark, the line and paragraph separators with the
        // embeddings and overrides, the word joiner to the isolates.
        {"\xE2\x80\x8B\xE2\x80\x8F", "\\xE2\\x80\\x8B\\xE2\\x80\\x8F"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE",
         "\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xE2\\x80\\xAA\\xE2\\x80\\xAE"},
        {"\xE2\x81\xA0\xE2\x81\xA9", "\\xE2\\x81\\xA0\\xE2\\x81\\xA9"},
        // The Arabic letter mark, the byte order mark, noncharacters of the
        // first plane and of two others.
        {"\xD8\x9C\xEF\xBB\xBF", "\\xD8\\x9C\\xEF\\xBB\\xBF"},
        {"\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF",
         "\\xEF\\xB7\\x90\\xEF\\xB7\\xAF\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"},
        {"\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF", "\\xF0\\x9F\\xBF\\xBE\\xF4\\x8F\\xBF\\xBF"},
        // Their neighbours are text: the en dash U+2013, U+202F, U+206A,
        // U+FDCF and U+FDF0 around the noncharacters, the replacement
        // character U+FFFD and U+1F600.
        {"\xE2\x80\x93\xE2\x80\xAF\xE2\x81\xAA\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\x98\x80",
         "\xE2\x80\x93\xE2\x80\xAF\xE2\x81\xAA\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        // A cut override is no character: its bytes stay for the terminal.
        {"\xE2\x80", "\xE2\x80"},
    };
    for (const EscapeCase &c : cases)
        EXPECT_EQ(escape_control_bytes(c.text), c.shown) << "text: " << c.shown;
}

class ShownText : public ::testing::Test {
  protected:
    void TearDown() override { set_stdout_is_terminal(-1); }
};

TEST_F(ShownText, EscapesOnlyWhenStandardOutputIsATerminal)
{
    const std::string text = "ua\x1B[2J\xC2\x9B";
    set_stdout_is_terminal(1);
    EXPECT_EQ(shown_text(text), "ua\\x1B[2J\\xC2\\x9B");
    set_stdout_is_terminal(0);
    EXPECT_EQ(shown_text(text), text);
}

TEST_F(ShownText, AsksWhetherStandardOutputIsATerminalOnceAndKeepsTheAnswer)
{
    set_stdout_is_terminal(-1);
    int asked = -1;
    capture_stdout([&] { asked = stdout_is_terminal(); });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(shown_text("\x1B"), "\x1B");
}

}  // namespace
