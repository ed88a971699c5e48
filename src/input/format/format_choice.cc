#include "input/format/format_choice.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "input/format/auto_format.h"
#include "input/format/line_parser.h"
#include "input/format/line_reading.h"
#include "input/format/log_format_compile.h"
#include "input/format/log_format_match.h"
#include "input/format/log_format_names.h"
#include "input/store/terminal_text.h"

namespace {

using FormatsByKey = std::map<std::string, std::shared_ptr<const FormatList>>;

// Set before the load and only read after it.
std::shared_ptr<const NginxConf> run_conf;

// The formats that write path, compiled once for every file that shares
// them; null when no access_log writes path.
bool
conf_formats_of(const NginxConf &conf, const std::string &path, FormatsByKey &compiled,
                std::shared_ptr<const FormatList> &out, std::string &error)
{
    std::vector<std::string> names = conf_formats_for_file(conf, path);
    out = nullptr;
    if (names.empty())
        return true;
    std::string key;
    for (const std::string &name : names)
        key.append(name).push_back('\n');
    auto known = compiled.find(key);
    if (known != compiled.end()) {
        out = known->second;
        return true;
    }
    auto formats = std::make_shared<FormatList>();
    for (const std::string &name : names) {
        LogFormat f;
        if (!compile_named_format(find_conf_format(conf, name), name, "default", f, error))
            return false;
        formats->push_back(std::move(f));
    }
    out = formats;
    compiled.emplace(key, out);
    return true;
}

bool
matches(const LogFormat &format, const char *line, size_t length)
{
    ParsedLine fields;
    FormatMismatch miss;
    return match_log_format(format, line, length, fields, miss);
}

}  // namespace

bool
choose_formats_by_conf(const std::vector<std::string> &files, const NginxConf &conf,
                       std::shared_ptr<const FormatList> given, FormatChooser &chooser, std::string &error)
{
    // Compiled now, so that a format the input needs and that cannot be read
    // stops the run before anything loads; formats of files not in the input
    // are left alone.
    FormatsByKey compiled;
    auto chosen = std::make_shared<std::map<std::string, std::shared_ptr<const FormatList>>>();
    for (const std::string &path : files) {
        std::shared_ptr<const FormatList> formats;
        if (!conf_formats_of(conf, path, compiled, formats, error))
            return false;
        if (formats)
            for (const LogFormat &f : *formats)
                tell_lacking_fields(f);
        (*chosen)[path] = formats ? formats : given;
    }
    auto kept = std::make_shared<const NginxConf>(conf);
    chooser = [chosen, kept, given](const std::string &path) -> std::shared_ptr<const FormatList> {
        auto known = chosen->find(path);
        if (known != chosen->end())
            return known->second;
        // A file that came after the look above: its formats, unless one
        // cannot be compiled, which is no reason to stop a load under way.
        FormatsByKey fresh;
        std::shared_ptr<const FormatList> formats;
        std::string ignored;
        if (conf_formats_of(*kept, path, fresh, formats, ignored) && formats)
            return formats;
        return given;
    };
    return true;
}

void
tell_lacking_fields(const LogFormat &format)
{
    static std::set<std::string> told;
    if (format.lacking.empty() || !told.insert(format.name).second)
        return;
    std::string name = isatty(STDERR_FILENO) ? escape_control_bytes(format.name) : format.name;
    fprintf(stderr, "INFO: Log-Format '%s' enthält kein Feld für: %s\n", name.c_str(), format.lacking.c_str());
}

void
set_hint_nginx_conf(std::shared_ptr<const NginxConf> conf)
{
    run_conf = std::move(conf);
}

std::string
first_line_hint(const std::string &path, const char *line, size_t length)
{
    NginxConf conf;
    std::string error;
    bool have_conf = true;
    std::string conf_option;
    if (run_conf) {
        // Already given: a file that no access_log writes needs only the
        // format's name.
        conf = *run_conf;
    } else {
        const char *conf_path = default_nginx_conf_path();
        have_conf = read_nginx_conf(conf_path, conf, error, true);
        conf_option = "--nginx-conf";
        if (strcmp(conf_path, "/etc/nginx/nginx.conf") != 0)
            conf_option.append("=").append(conf_path);
    }

    std::string option, format_name;
    if (have_conf && !run_conf) {
        // The file's own access_log first: then the configuration alone
        // reads it. (With --nginx-conf given, such a file was read with it.)
        FormatsByKey compiled;
        std::shared_ptr<const FormatList> own;
        if (conf_formats_of(conf, path, compiled, own, error) && own) {
            for (const LogFormat &f : *own) {
                if (matches(f, line, length)) {
                    option = conf_option;
                    format_name = f.name;
                    break;
                }
            }
        }
    }
    if (option.empty()) {
        for (const std::string &name : preset_log_format_names()) {
            LogFormat f;
            std::string why;
            if (compile_log_format(name, "default", preset_log_format_text(name), f, why) &&
                matches(f, line, length)) {
                option = "--log-format=" + name;
                format_name = name;
                break;
            }
        }
    }
    if (option.empty() && have_conf) {
        for (const ConfLogFormat &c : conf.formats) {
            LogFormat f;
            std::string why;
            if (compile_log_format(c.name, c.escape, c.text, f, why) && matches(f, line, length)) {
                option = conf_option.empty() ? "--log-format=" + c.name : conf_option + " --log-format=" + c.name;
                format_name = c.name;
                break;
            }
        }
    }
    if (option.empty() && matches(json_common_format(), line, length)) {
        option = "--log-format=auto";
        format_name = JSON_FORMAT_NAME;
    }
    if (option.empty())
        return "";
    // Standard error may be a terminal when standard output is not.
    auto shown = [](const std::string &text) {
        return isatty(STDERR_FILENO) ? escape_control_bytes(text) : text;
    };
    return "INFO: Die erste Zeile von '" + shown(path) + "' passt zum Log-Format '" + shown(format_name) +
           "', versuchen Sie: " + shown(option) + "\n";
}

std::string
blank_first_line_hint(const std::string &path, const std::string &sample)
{
    FormatList candidates = auto_format_candidates({}, run_conf.get());
    AutoChoice choice = choose_format_of_lines(candidates, sample.data(), sample.size());
    if (choice.chosen < 0 || candidates[static_cast<size_t>(choice.chosen)].reading != READ_JSON)
        return "";
    // Standard error may be a terminal when standard output is not.
    auto shown = [](const std::string &text) { return isatty(STDERR_FILENO) ? escape_control_bytes(text) : text; };
    return format_text("INFO: Die Datei '%s' beginnt mit einer leeren Zeile und passt zum Log-Format '%s' "
                       "(%zu von %zu Zeilen), versuchen Sie: --log-format=auto\n",
                       shown(path).c_str(), shown(candidates[static_cast<size_t>(choice.chosen)].name).c_str(),
                       choice.matched, choice.lines);
}
