#ifndef INPUT_FORMAT_NGINX_CONF_H
#define INPUT_FORMAT_NGINX_CONF_H

#include <string>
#include <vector>

// One log_format of an nginx configuration: its name, its escape= value
// ("default" when none is given), its quoted pieces joined into one text, and
// where it stands ("FILE:LINE").
struct NamedConfFormat {
    std::string name, escape, text, origin;
};
using ConfLogFormat = NamedConfFormat;

// One access_log that writes a file: its path as written, the name of its
// format ("combined" when none is named) and where it stands ("FILE:LINE").
// access_log off and syslog: targets write no file and are not kept.
struct ConfAccessLog {
    std::string path, format, origin;
};

// What a configuration says about its access logs, in the order nginx reads
// the directives (an include's files in place, in sorted order).
struct NginxConf {
    std::vector<ConfLogFormat> formats;
    std::vector<ConfAccessLog> access_logs;
    // Includes that were passed over, each "FILE:LINE: what", meant to
    // follow "nginx-Konfiguration ".
    std::vector<std::string> warnings;
};

// The configuration --nginx-conf reads when given no file, and the one the
// hint after a refused first line looks in: QUENDRIL_NGINX_CONF when set and
// not empty, else /etc/nginx/nginx.conf.
const char *default_nginx_conf_path();

// Reads the configuration at path and every file it includes. Relative
// include patterns are taken relative to the directory of path, which is how
// nginx resolves them against its configuration prefix. An included file or
// glob that cannot be read is passed over with a warning in out.warnings.
// When path holds the output of `nginx -T`, the files it dumps are read in
// its place, the first as the main file, and includes resolve to the dumped
// files; messages then name the dump and its line. On failure returns false
// with error set to one line that names the file and the line, meant to
// follow "nginx-Konfiguration ": "'PATH' kann nicht gelesen werden" for the
// file itself, else "FILE:LINE: what is wrong"; out then holds what was read
// so far. With regular_files_only every file that is not a regular file
// counts as unreadable, unopened: a look on the side must not block on a FIFO.
bool read_nginx_conf(const std::string &path, NginxConf &out, std::string &error,
                     bool regular_files_only = false);

// The same for a configuration already in memory, as if read from
// origin_path, an `nginx -T` dump too. With follow_includes false include
// directives are passed over and no file is opened.
bool parse_nginx_conf_text(const std::string &text, const std::string &origin_path, bool follow_includes,
                           NginxConf &out, std::string &error);

// The log_format of the configuration with that name, or null.
const ConfLogFormat *find_conf_format(const NginxConf &conf, const std::string &name);

// The access_log whose file input_path is: the first directive whose path is
// input_path or one of its rotated names (PATH.N, PATH.N.gz, PATH-YYYYMMDD,
// PATH-YYYYMMDD.gz), paths compared made absolute and normalised; failing
// that, the first directive of the one access_log path whose file name, with
// the same rotated names, is input_path's file name. Null when none or more
// than one path fits by name alone.
const ConfAccessLog *access_log_for_file(const NginxConf &conf, const std::string &input_path);

// The names of the formats that write input_path, in the order of their
// directives, each once: several server blocks may log into one file with
// formats of their own. Empty when access_log_for_file gives null.
std::vector<std::string> conf_formats_for_file(const NginxConf &conf, const std::string &input_path);

// path made absolute against the working directory and normalised without
// looking at the file system: no ".", no "..", no repeated or trailing "/".
std::string lexically_absolute_path(const std::string &path);

#endif  // INPUT_FORMAT_NGINX_CONF_H
