#ifndef INPUT_LOG_FORMAT_NAMES_H
#define INPUT_LOG_FORMAT_NAMES_H

// What the name of a format stands for: a log_format of the configuration or
// a preset; and the --log-format values resolved into formats.

#include <functional>
#include <string>
#include <vector>

#include "input/format/log_format.h"
#include "input/format/nginx_conf.h"

// The text of a predefined format (combined, main, upstreaminfo); null if
// there is no such preset.
const char *preset_log_format_text(const std::string &name);

// The preset names, in the order the help and the messages list them.
const std::vector<std::string> &preset_log_format_names();

// Compiles the format name stands for: conf, a log_format of the
// configuration of that name (or null), else the preset name with escape.
// On failure error is the whole message to print (one line, with its break).
bool compile_named_format(const NamedConfFormat *conf, const std::string &name, const std::string &escape,
                          LogFormat &out, std::string &error);

// Resolves the --log-format values, in order, into formats. A value may begin
// with "escape=WORD" and blanks; a bare word with no "$" names a format of
// the configuration (conf_lookup, which may be empty) or else a preset.
// On failure error is the whole message to print (one line, with its break).
bool resolve_log_format_args(const std::vector<std::string> &args,
                             const std::function<const NamedConfFormat *(const std::string &)> &conf_lookup,
                             FormatList &out, std::string &error);

#endif  // INPUT_LOG_FORMAT_NAMES_H
