#include "input/read/refused_line.h"

#include "input/format/line_parser.h"
#include "input/format/log_format_match.h"
#include "input/store/terminal_text.h"

std::string
format_mismatch_text(const FormatList &formats, const char *line, size_t length)
{
    std::string text = "ERROR: Unerwartetes Log-Format. Der Logeintrag passt zu keinem der angegebenen Log-Formate.\n";
    for (const LogFormat &f : formats) {
        ParsedLine scratch;
        FormatMismatch miss;
        if (match_log_format(f, line, length, scratch, miss))
            continue;
        text += "Format " + shown_text(f.name) + ": ";
        text += "Der Fehler ist beim Prüfen von $" + f.variables[miss.variable].name + " aufgetreten.\n";
    }
    text += "Logeintrag: ";
    append_shown_line(text, line, length);
    text += '\n';
    return text;
}
