/*
 * Builds the error text by running the line through each format in turn, adding an entry for each
 * one that fails, between a header with path and line number and the line itself.
 */
#include "input/read/refused_line.h"

#include "input/format/line_parser.h"
#include "input/format/line_reading.h"
#include "input/format/log_format_match.h"
#include "input/store/terminal_text.h"
#include "plain_text.h"

std::string
format_mismatch_text(const FormatList &formats, const char *line, size_t length, const std::string &path,
                     int64_t line_number)
{
    std::string text = format_text(
        "ERROR: Unerwartetes Log-Format in Datei '%s', Zeile %lld. Der Logeintrag passt zu keinem der angegebenen "
        "Log-Formate.\n",
        shown_text(path).c_str(), static_cast<long long>(line_number));
    for (const LogFormat &f : formats) {
        ParsedLine scratch;
        FormatMismatch miss;
        if (match_log_format(f, line, length, scratch, miss))
            continue;
        // Only a READ_TEXT format takes the failing variable from miss, as an index into its own
        // variables.
        if (f.reading != READ_TEXT) {
            text += reading_mismatch_text(f, line, length);
            continue;
        }
        text += "Format " + shown_text(f.name) + ": ";
        text += "Der Fehler ist beim Prüfen von $" + f.variables[miss.variable].name + " aufgetreten.\n";
    }
    text += "Logeintrag: ";
    // A newline within length is kept, so a line read with its ending leaves a blank line at the
    // end.
    append_shown_line(text, line, length);
    text += '\n';
    return text;
}
