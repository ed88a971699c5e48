// Every text field of a log line was written by whoever sent the request. On
// a terminal its control bytes would be obeyed (set the window title, clear
// the screen, move the cursor, answer back into the input), so they are shown
// the way nginx itself escapes such bytes. Pipes and files get the bytes as
// they are: a script reading the output must see the log's own text.
#include "input/store/terminal_text.h"

#include <unistd.h>

namespace {

// -1 until the first question; the terminal does not change during a run.
int terminal_answer = -1;

bool
is_c0_or_del(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The second byte of a two-byte UTF-8 sequence that starts with 0xC2 encodes
// U+0080 to U+00BF; up to 0x9F these are the C1 controls.
bool
is_c1_second_byte(unsigned char c)
{
    return c >= 0x80 && c <= 0x9F;
}

void
append_escaped(std::string &out, unsigned char c)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += '\\';
    out += 'x';
    out += HEX[c >> 4];
    out += HEX[c & 0x0F];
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

std::string
escape_control_bytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_c0_or_del(c)) {
            append_escaped(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   is_c1_second_byte(static_cast<unsigned char>(text[i + 1]))) {
            append_escaped(out, c);
            append_escaped(out, static_cast<unsigned char>(text[i + 1]));
            i++;
        } else {
            out += static_cast<char>(c);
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
