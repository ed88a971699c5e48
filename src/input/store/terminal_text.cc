// Every text field of a log line was written by whoever sent the request. On
// a terminal its control bytes would be obeyed (set the window title, clear
// the screen, move the cursor, answer back into the input), so they are shown
// the way nginx itself escapes such bytes. Pipes and files get the bytes as
// they are: a script reading the output must see the log's own text.
#include "input/store/terminal_text.h"

#include <unistd.h>

#include <cstdint>

namespace {

// -1 until the first question; the terminal does not change during a run.
int terminal_answer = -1;

bool
is_c0_or_del(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0; its code
// point in cp.
size_t
utf8_sequence_length(std::string_view text, size_t i, uint32_t &cp)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t need;
    uint32_t min;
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

// The characters above ASCII that are shown by their bytes: the C1
// controls; the marks and embeddings that turn the direction of what
// follows, so that a path or an agent reads otherwise than it is (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069); the characters that
// show nothing (U+200B to U+200D, U+2060 to U+2065, U+FEFF); the line and
// paragraph separators (U+2028, U+2029); and the noncharacters (U+FDD0 to
// U+FDEF and the last two of every plane).
bool
is_hidden_character(uint32_t cp)
{
    if (cp < 0x061C)
        return cp >= 0x80 && cp <= 0x9F;
    return cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
           (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

int
stdout_is_terminal()
{
    if (terminal_answer < 0)
        terminal_answer = isatty(STDOUT_FILENO) ? 1 : 0;
    return terminal_answer;
}

void
set_stdout_is_terminal(int is_terminal)
{
    terminal_answer = is_terminal;
}

void
append_hex_byte(std::string &out, unsigned char c)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += '\\';
    out += 'x';
    out += HEX[c >> 4];
    out += HEX[c & 0x0F];
}

std::string
escape_control_bytes(std::string_view text, InvalidUtf8 invalid)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (is_c0_or_del(c))
                append_hex_byte(out, c);
            else
                out += static_cast<char>(c);
            i++;
            continue;
        }
        uint32_t cp = 0;
        size_t n = utf8_sequence_length(text, i, cp);
        if (n == 0) {
            if (invalid == InvalidUtf8::escaped)
                append_hex_byte(out, c);
            else
                out += static_cast<char>(c);
            i++;
        } else if (is_hidden_character(cp)) {
            for (size_t k = 0; k < n; k++)
                append_hex_byte(out, static_cast<unsigned char>(text[i + k]));
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string
shown_text(std::string_view text)
{
    if (!stdout_is_terminal())
        return std::string(text);
    return escape_control_bytes(text);
}
