#ifndef CONSOLE_CONSOLE_INPUT_H
#define CONSOLE_CONSOLE_INPUT_H

#include <cstdint>

// Navigation codes returned by the readers.
constexpr int NAV_INVALID = -1;
constexpr int NAV_BACK = -2;
constexpr int NAV_MAIN_MENU = -3;
constexpr int NAV_QUIT = -4;

// Drops standard input up to and including the next line break.
void clear_input_buffer();

// One menu choice: 0..999, NAV_BACK, NAV_MAIN_MENU, NAV_QUIT or NAV_INVALID.
// Once standard input has ended it returns NAV_QUIT at once.
int read_menu_input();

// NAV_QUIT: prints "Programmende", frees the store, ends the process with
// status 0. Every other code comes back unchanged.
int handle_menu_shortcuts(int code);

// Prints the prompt, then reads. A number within min..max, or NAV_BACK,
// NAV_MAIN_MENU, NAV_QUIT (also when standard input ends, the prompt already
// shown). Asks again after a bad word.
int safe_read_integer(const char *prompt, int32_t min, int32_t max);

// The answer to a question already asked as "(1=Yes, 0=No): ": 1, 0 or a
// navigation code, as safe_read_integer reads it without a prompt.
int read_yes_no_answer();

// Prints the prompt, then reads. 0 with one word in buffer, or a navigation
// code (NAV_QUIT at the end of standard input). Refuses words of size - 1 or
// more characters.
int safe_read_string(const char *prompt, char *buffer, int32_t size);

// Like safe_read_integer, with the prompt built from label; "*" gives -1 (any
// value).
int safe_read_time_component_with_wildcard(const char *label, int32_t min, int32_t max);

#endif  // CONSOLE_CONSOLE_INPUT_H
