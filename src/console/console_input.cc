// The console readers. Each takes one word from standard input, drops the rest
// of the line, and maps the letters b, m and q to navigation codes. Words are
// read character by character so that no word, however long, can overflow a
// buffer: what lies beyond a reader's limit stays in the stream and goes with
// the rest of the line.
//
// The end of standard input is taken from the stream itself (feof/ferror),
// never remembered here: tests feed the same process a fresh input and expect
// clearerr(stdin) to be enough to start over.
#include "console/console_input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/store/entry_store.h"
#include "process_end.h"

namespace
{

// Longest word the menu reader looks at; "1000" and "+999" still fit whole.
constexpr size_t MENU_WORD_LIMIT = 5;
// Longest word the number readers look at.
constexpr size_t NUMBER_WORD_LIMIT = 49;

// Once a read has met the end (or an error), no later read can succeed.
bool
input_has_ended()
{
    return feof(stdin) || ferror(stdin);
}

// Skips white space, line breaks included (a blank line is no word), then
// copies at most limit characters of the next word into word (room for
// limit + 1 bytes) and terminates it. The white space that ended the word is
// put back, so that clear_input_buffer stops at the right line break. Returns
// the number of characters copied, or -1 when the input ended first or had
// ended already. The callers print their prompt before they come here, so a
// last answer without a line break still gets the next prompt shown.
long
read_word(char *word, size_t limit)
{
    if (input_has_ended())
        return -1;
    int c;
    do
        c = getchar();
    while (c != EOF && isspace(c));
    if (c == EOF)
        return -1;
    size_t n = 0;
    for (;;) {
        word[n++] = static_cast<char>(c);
        if (n == limit)
            break;
        c = getchar();
        if (c == EOF)
            break;
        if (isspace(c)) {
            ungetc(c, stdin);
            break;
        }
    }
    word[n] = '\0';
    return static_cast<long>(n);
}

// The navigation code of a one-letter word, or 0 when the word is no
// navigation letter.
int
navigation_code(const char *word)
{
    if (strcmp(word, "b") == 0 || strcmp(word, "B") == 0)
        return NAV_BACK;
    if (strcmp(word, "m") == 0 || strcmp(word, "M") == 0)
        return NAV_MAIN_MENU;
    if (strcmp(word, "q") == 0 || strcmp(word, "Q") == 0)
        return NAV_QUIT;
    return 0;
}

// 1 when the whole word is a base-10 number (optional sign) and stores it in
// value; a number beyond the range of long comes back clamped, which every
// caller's range then refuses.
int
parse_whole_number(const char *word, long *value)
{
    char *end = nullptr;
    long number = strtol(word, &end, 10);
    if (end == word || *end != '\0')
        return 0;
    *value = number;
    return 1;
}

// Takes the answer to a prompt the caller has printed: one word of at most
// limit characters, the rest of its line dropped. Returns 0 with the word, a
// navigation code for b, m or q, or NAV_QUIT when the input ended first.
int
read_answer(char *word, size_t limit)
{
    fflush(stdout);
    if (read_word(word, limit) < 0)
        return NAV_QUIT;
    clear_input_buffer();
    return navigation_code(word);
}

} // namespace

void
clear_input_buffer()
{
    int c;
    do
        c = getchar();
    while (c != '\n' && c != EOF);
}

int
read_menu_input()
{
    char word[MENU_WORD_LIMIT + 1];
    int code = read_answer(word, MENU_WORD_LIMIT);
    if (code != 0)
        return code;
    long number;
    if (!parse_whole_number(word, &number) || number < 0 || number > 999)
        return NAV_INVALID;
    return static_cast<int>(number);
}

int
handle_menu_shortcuts(int code)
{
    if (code != NAV_QUIT)
        return code;
    printf("Programmende\n");
    cleanup_memory();
    end_process(0);
}

int
safe_read_integer(const char *prompt, int32_t min, int32_t max)
{
    for (;;) {
        fputs(prompt, stdout);
        char word[NUMBER_WORD_LIMIT + 1];
        int code = read_answer(word, NUMBER_WORD_LIMIT);
        if (code != 0)
            return code;
        long number;
        if (!parse_whole_number(word, &number)) {
            printf("ERROR: '%s' ist keine gültige Zahl. Bitte erneut versuchen.\n", word);
            continue;
        }
        if (number < min || number > max) {
            printf("ERROR: Wert muss zwischen %d und %d liegen. Bitte erneut versuchen.\n", min, max);
            continue;
        }
        return static_cast<int>(number);
    }
}

int
safe_read_string(const char *prompt, char *buffer, int32_t size)
{
    // A word of size - 1 characters is already too long, so reading at most
    // that many tells "fits" from "too long" without ever holding more.
    size_t limit = size > 1 ? static_cast<size_t>(size) - 1 : 1;
    std::string word(limit + 1, '\0');
    for (;;) {
        fputs(prompt, stdout);
        fflush(stdout);
        long length = read_word(word.data(), limit);
        if (length < 0)
            return NAV_QUIT;
        clear_input_buffer();
        if (length >= static_cast<long>(size) - 1) {
            printf("ERROR: Eingabe zu lang. Bitte erneut versuchen.\n");
            continue;
        }
        memcpy(buffer, word.data(), static_cast<size_t>(length) + 1);
        // The buffer keeps the letter when the word is a navigation letter.
        return navigation_code(buffer);
    }
}

int
safe_read_time_component_with_wildcard(const char *label, int32_t min, int32_t max)
{
    for (;;) {
        printf("%s (oder * für beliebig): ", label);
        char word[NUMBER_WORD_LIMIT + 1];
        int code = read_answer(word, NUMBER_WORD_LIMIT);
        if (code != 0)
            return code;
        if (strcmp(word, "*") == 0)
            return -1;
        long number;
        if (!parse_whole_number(word, &number)) {
            printf("ERROR: '%s' ist keine gültige Zahl oder '*'. Bitte erneut versuchen.\n", word);
            continue;
        }
        if (number < min || number > max) {
            printf("ERROR: Wert muss zwischen %d und %d liegen oder '*' sein. Bitte erneut versuchen.\n", min,
                   max);
            continue;
        }
        return static_cast<int>(number);
    }
}

int
read_yes_no_answer()
{
    return safe_read_integer("", 0, 1);
}
