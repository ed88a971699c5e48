// The one way a text from a log reaches the page. Its bytes are first made
// into what the terminal would show (control bytes as \xHH), bytes that are
// no valid UTF-8 joining them, and only then escaped for HTML, so that no
// byte of the log can open a tag, end an attribute or start an entity.
#include "report/html_text.h"

#include <cstdint>

namespace {

void
append_hex_byte(std::string &out, unsigned char byte)
{
    static const char HEX[] = "0123456789ABCDEF";
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0x0F];
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0.
size_t
utf8_sequence_length(std::string_view text, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t need;
    uint32_t min;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        min = 0x80;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        min = 0x800;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        min = 0x10000;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + need > text.size())
        return 0;
    for (size_t k = 1; k < need; k++) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return need;
}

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
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                append_hex_byte(out, c);
            else
                out += static_cast<char>(c);
            i++;
            continue;
        }
        size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            append_hex_byte(out, c);
            i++;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control, both bytes written out as the terminal shows them.
            append_hex_byte(out, c);
            append_hex_byte(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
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

void
append_count(std::string &out, int64_t value)
{
    char digits[24];
    // Unsigned, so that the most negative value has a magnitude too.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out += '-';
    while (n > 0) {
        out += digits[--n];
        if (n > 0 && n % 3 == 0)
            out += '.';
    }
}
