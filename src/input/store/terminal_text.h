#ifndef INPUT_STORE_TERMINAL_TEXT_H
#define INPUT_STORE_TERMINAL_TEXT_H

#include <string>
#include <string_view>

// 1 when standard output is a terminal. Asked of the system on the first
// call only; later calls give the same answer.
int stdout_is_terminal();

// For tests: 1 or 0 fixes the answer of stdout_is_terminal, -1 lets the next
// call ask the system again.
void set_stdout_is_terminal(int is_terminal);

// Appends c as \xHH, two upper-case hex digits: the one form in which the
// program writes a byte it will not show as itself, on the terminal, in
// messages and on the report's page.
void append_hex_byte(std::string &out, unsigned char c);

// What escape_control_bytes does with a byte that is not part of valid UTF-8:
// the terminal gets it as it is, the page (which must be valid UTF-8) as
// \xHH.
enum class InvalidUtf8 { kept, escaped };

// text with every C0 control byte (0x00-0x1F), DEL (0x7F) and the bytes of
// every UTF-8 encoded character that a reader would not see for what it is
// written as \xHH: the C1 controls (0xC2 0x80-0x9F), the bidirectional marks,
// embeddings and isolates, the invisible characters, the line and paragraph
// separators and the noncharacters (U+202E as \xE2\x80\xAE). All other
// valid UTF-8 unchanged, every other byte as invalid says.
std::string escape_control_bytes(std::string_view text, InvalidUtf8 invalid = InvalidUtf8::kept);

// The form of a text from a log line that may go to standard output: escaped
// as above when standard output is a terminal, otherwise the same bytes.
std::string shown_text(std::string_view text);

#endif  // INPUT_STORE_TERMINAL_TEXT_H
