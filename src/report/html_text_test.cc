#include "report/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string
log_text(const std::string &text)
{
    std::string out;
    append_log_text(out, text);
    return out;
}

std::string
cut(const std::string &text, size_t limit)
{
    std::string out;
    append_log_text_cut(out, text, limit);
    return out;
}

}  // namespace

TEST(ShownForm, WritesControlBytesAndBrokenUtf8AsHex)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain /path?a=1", "plain /path?a=1"},
        {"\x1b[31mrot", "\\x1B[31mrot"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\tdel\x7f", "tab\\x09del\\x7F"},
        // A C1 control in UTF-8 shows both bytes, as on the terminal.
        {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},
        {"Übersicht ☃ 😀", "Übersicht ☃ 😀"},
        // A lone continuation byte, a cut sequence, an overlong slash and a
        // surrogate are no UTF-8.
        {"a\x80z", "a\\x80z"},
        {"\xe2\x98", "\\xE2\\x98"},
        {"\xc0\xaf", "\\xC0\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"latin-1 \xe4", "latin-1 \\xE4"},
        // A character that turns or hides text shows its bytes, as on the
        // terminal.
        {"/a\xe2\x80\xaegnp.php \xef\xbb\xbf", "/a\\xE2\\x80\\xAEgnp.php \\xEF\\xBB\\xBF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, shown_form(c.in)) << c.in;
}

TEST(AppendLogText, EscapesEveryByteThatCouldStartMarkup)
{
    EXPECT_EQ("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", log_text("<script>alert('x')</script>"));
    EXPECT_EQ("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;", log_text("\"><img src=x onerror=alert(1)>"));
    // An entity in the log stays text, it is not decoded by the browser.
    EXPECT_EQ("a&amp;amp;b&amp;#x3C;", log_text("a&amp;b&#x3C;"));
    EXPECT_EQ("&lt;/title&gt;\\x1B]0;t\\x07", log_text("</title>\x1b]0;t\a"));
}

TEST(AppendLogTextCut, CutsLongTextsAndKeepsTheWholeInTheTitle)
{
    EXPECT_EQ("abc", cut("abc", 3));
    EXPECT_EQ("<span title=\"abcd\">ab…</span>", cut("abcd", 3));
    // Characters, not bytes, are counted, and a cut never splits one.
    EXPECT_EQ("<span title=\"ääää\">ää…</span>", cut("ääää", 3));
    EXPECT_EQ("<span title=\"&lt;b&gt;&lt;i&gt;\">&lt;b…</span>", cut("<b><i>", 3));
    std::string long_agent(5000, 'A');
    std::string page = cut(long_agent, 70);
    EXPECT_NE(std::string::npos, page.find("title=\"" + long_agent + "\""));
    EXPECT_NE(std::string::npos, page.find(">" + std::string(69, 'A') + "…</span>"));
}
