/*
 * Compares the whole message for a line that two formats refuse at different variables, with an
 * escape byte in the path, a format name and the line.
 */
#include "input/read/refused_line.h"

#include <gtest/gtest.h>

#include <string>

#include "input/format/log_format_names.h"
#include "input/store/terminal_text.h"

namespace {

TEST(RefusedLine, MismatchMessageNamesFileAndLineAndEscapesOnATerminal)
{
    set_stdout_is_terminal(1);
    FormatList formats;
    std::string error;
    ASSERT_TRUE(resolve_log_format_args({"combined", "$remote_addr\x1b [$time_local] \"$request\" $status"}, nullptr,
                                        formats, error));
    // The first format gets as far as [x], which is no time; the second needs an escape byte right
    // after the address and so stops at $remote_addr.
    std::string line = "1.2.3.4 - - [x] \"\x1b[2J\" 200\n";
    // The line number does not fit in 32 bits, so a narrowing on the way would show.
    EXPECT_EQ("ERROR: Unerwartetes Log-Format in Datei 'logs/a\\x1Bb.log', Zeile 12345678901. Der Logeintrag passt zu "
              "keinem der angegebenen Log-Formate.\n"
              "Format combined: Der Fehler ist beim Prüfen von $time_local aufgetreten.\n"
              "Format $remote_addr\\x1B [$time_local] \"$request\" $status: Der Fehler ist beim Prüfen von "
              "$remote_addr aufgetreten.\n"
              "Logeintrag: 1.2.3.4 - - [x] \"\\x1B[2J\" 200\n\n",
              format_mismatch_text(formats, line.data(), line.size(), "logs/a\x1b" "b.log", 12345678901));
    set_stdout_is_terminal(-1);
}

}  // namespace
