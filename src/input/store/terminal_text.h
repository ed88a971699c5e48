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

// text with every C0 control byte (0x00-0x1F), DEL (0x7F) and the two bytes
// of every UTF-8 encoded C1 control (0xC2 0x80-0x9F) written as \xHH, two
// upper-case hex digits; all other bytes, other UTF-8 included, unchanged.
std::string escape_control_bytes(std::string_view text);

// The form of a text from a log line that may go to standard output: escaped
// as above when standard output is a terminal, otherwise the same bytes.
std::string shown_text(std::string_view text);

#endif  // INPUT_STORE_TERMINAL_TEXT_H
