// The one way a text from a log reaches the page. Its bytes are first made
// into what the terminal would show (control bytes as \xHH), bytes that are
// no valid UTF-8 joining them, and only then escaped for HTML, so that no
// byte of the log can open a tag, end an attribute or start an entity.
#include "report/html_text.h"

#include <cstdint>

#include "input/store/terminal_text.h"

namespace {

// Characters of a shown form: \xHH counts as four, like on the screen.
size_t
next_character(std::string_view shown, size_t i)
{
    unsigned char lead = static_cast<unsigned char>(shown[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return i + n <= shown.size() ? i + n : shown.size();
}

}  // namespace

std::string
shown_form(std::string_view text)
{
    return escape_control_bytes(text, InvalidUtf8::escaped);
}

void
append_html_escaped(std::string &out, std::string_view text)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const char *entity;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            continue;
        }
        out.append(text.substr(run, i - run));
        out += entity;
        run = i + 1;
    }
    out.append(text.substr(run));
}

void
append_log_text(std::string &out, std::string_view text)
{
    append_html_escaped(out, shown_form(text));
}

void
append_log_text_cut(std::string &out, std::string_view text, size_t limit)
{
    std::string shown = shown_form(text);
    size_t end = 0;
    size_t characters = 0;
    while (end < shown.size() && characters < limit) {
        end = next_character(shown, end);
        characters++;
    }
    if (end >= shown.size()) {
        append_html_escaped(out, shown);
        return;
    }
    // One character less than the limit, to leave room for the ellipsis.
    size_t cut = 0;
    for (size_t k = 0; k + 1 < limit && cut < shown.size(); k++)
        cut = next_character(shown, cut);
    out += "<span title=\"";
    append_html_escaped(out, shown);
    out += "\">";
    append_html_escaped(out, std::string_view(shown).substr(0, cut));
    out += "…</span>";
}
