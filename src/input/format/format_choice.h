#ifndef INPUT_FORMAT_FORMAT_CHOICE_H
#define INPUT_FORMAT_FORMAT_CHOICE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/format/log_format.h"
#include "input/format/nginx_conf.h"

// Which formats a file of the input is read with; null: the built-in parser.
// The loader calls it once per file, on the reader thread, in listing order.
using FormatChooser = std::function<std::shared_ptr<const FormatList>(const std::string &path)>;

// For a load with --nginx-conf: every file of the input (files, as the loader
// lists them) that an access_log of conf writes (see conf_formats_for_file)
// is read with that directive's formats, every other file with given (null:
// the built-in parser); chooser is set to the loader's chooser that says so.
// Returns false, with error the whole message to print, when a format that a
// file of the input needs cannot be compiled.
bool choose_formats_by_conf(const std::vector<std::string> &files, const NginxConf &conf,
                            std::shared_ptr<const FormatList> given, FormatChooser &chooser,
                            std::string &error);

// The hint after the built-in format refused the first line of the file at
// path: one line (with its break) naming the option that reads it, when a
// preset or a format of the configuration matches the line; "" when none
// does. The configuration is the one of --nginx-conf (see
// set_hint_nginx_conf), else the one default_nginx_conf_path() names, which
// is passed over when it cannot be read.
std::string first_line_hint(const std::string &path, const char *line, size_t length);

// The hint for a file at path whose first line is blank, from sample, its
// first lines: one line (with its break) suggesting --log-format=auto when
// that reads them as JSON; "" otherwise.
std::string blank_first_line_hint(const std::string &path, const std::string &sample);

// Prints the INFO line on standard error that names the fields format has
// no variable for, once per format name in a run; nothing when it has them
// all.
void tell_lacking_fields(const LogFormat &format);

// The configuration --nginx-conf read for this run, for the hint: its
// formats are then named with --log-format alone. Null forgets it.
void set_hint_nginx_conf(std::shared_ptr<const NginxConf> conf);

#endif  // INPUT_FORMAT_FORMAT_CHOICE_H
