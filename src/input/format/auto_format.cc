/*
 * Builds the ordered list of formats a file may be in, then picks the one that matches most of its
 * first lines. The choice is an index, so it has meaning only with the very list it was made from.
 */
#include "input/format/auto_format.h"

#include <cstring>
#include <utility>

#include "input/format/line_reading.h"
#include "input/format/log_format_compile.h"
#include "input/format/log_format_match.h"
#include "input/format/log_format_names.h"

FormatList
auto_format_candidates(const FormatList &given, const NginxConf *conf)
{
    FormatList all;
    all.push_back(builtin_format());
    for (const std::string &name : preset_log_format_names()) {
        LogFormat f;
        std::string why;
        // A format that fails to compile is dropped without a message; its reason in why is
        // discarded.
        if (compile_log_format(name, "default", preset_log_format_text(name), f, why))
            all.push_back(std::move(f));
    }
    for (const LogFormat &f : given)
        all.push_back(f);
    if (conf != nullptr) {
        for (const ConfLogFormat &c : conf->formats) {
            LogFormat f;
            std::string why;
            if (compile_log_format(c.name, c.escape, c.text, f, why))
                all.push_back(std::move(f));
        }
    }
    all.push_back(json_common_format());
    return all;
}

AutoChoice
choose_format_of_lines(const FormatList &candidates, const char *text, size_t length)
{
    AutoChoice choice;
    std::vector<size_t> hits(candidates.size(), 0);
    size_t pos = 0;
    // Blank lines use up the sample as well, though choice.lines leaves them out.
    for (size_t seen = 0; pos < length && seen < AUTO_SAMPLE_LINES; seen++) {
        const char *nl = static_cast<const char *>(memchr(text + pos, '\n', length - pos));
        // The length includes the newline; a last line without one runs to the end of the text.
        size_t n = nl != nullptr ? static_cast<size_t>(nl - (text + pos)) + 1 : length - pos;
        const char *line = text + pos;
        pos += n;
        bool blank = true;
        for (size_t i = 0; i < n && blank; i++)
            blank = line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n';
        if (blank)
            continue;
        choice.lines++;
        // One line can count for several candidates, so ties are to be expected.
        for (size_t k = 0; k < candidates.size(); k++) {
            ParsedLine fields;
            FormatMismatch miss;
            if (match_log_format(candidates[k], line, n, fields, miss))
                hits[k]++;
        }
    }
    for (size_t k = 0; k < candidates.size(); k++) {
        // Strictly greater keeps the earlier candidate: hits of 2, 3, 3 choose index 1. With no
        // hits at all, chosen stays -1.
        if (hits[k] > choice.matched) {
            choice.matched = hits[k];
            choice.chosen = static_cast<int>(k);
        }
    }
    return choice;
}
