// What a format's name stands for: a log_format of the configuration, else a
// preset; and the --log-format values read into the formats of the run.
#include "input/format/log_format_names.h"

#include "input/format/line_parser.h"
#include "input/format/line_reading.h"
#include "input/format/log_format_compile.h"
#include "input/store/terminal_text.h"

namespace {

// Turns format names and command-line values into compiled formats. resolve_log_format_args splits
// an optional escape word off each value and decides whether the rest is a name or a format text.
// Names go on to compile_named_format, which tries the configuration, then the JSON name, then the
// preset table; texts go straight to compile_log_format. The first failure ends the run of values,
// with the finished message left in error.
const char PRESET_COMBINED[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\"";
const char PRESET_MAIN[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\" \"$http_x_forwarded_for\"";
// The default of the Kubernetes ingress-nginx controller.
const char PRESET_UPSTREAMINFO[] =
    "$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
    "\"$http_user_agent\" $request_length $request_time [$proxy_upstream_name] [$proxy_alternative_upstream_name] "
    "$upstream_addr $upstream_response_length $upstream_response_time $upstream_status $req_id";

struct Preset {
    const char *name, *text;
};
// In the order the help and the messages list them.
const Preset PRESETS[] = {{"combined", PRESET_COMBINED}, {"main", PRESET_MAIN}, {"upstreaminfo", PRESET_UPSTREAMINFO}};

// An empty text is no word, so a value of just "escape=json" is compiled as an empty format text
// and not looked up as a name.
bool
is_bare_word(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!is_variable_name_char(c) && c != '-' && c != '.')
            return false;
    return true;
}

}  // namespace

const char *
preset_log_format_text(const std::string &name)
{
    // The comparison is exact, so "Main" finds no preset.
    for (const Preset &p : PRESETS)
        if (name == p.name)
            return p.text;
    return nullptr;
}

const std::vector<std::string> &
preset_log_format_names()
{
    // Built once, on the first call; the returned reference stays valid until the program exits.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Preset &p : PRESETS)
            all.emplace_back(p.name);
        return all;
    }();
    return names;
}

bool
compile_named_format(const NamedConfFormat *conf, const std::string &name, const std::string &escape,
                     LogFormat &out, std::string &error)
{
    std::string why;
    // A configured format wins over the JSON name and a preset of the same name. It brings its own
    // escape, so the escape argument is ignored, and if it does not compile there is no fall back
    // to a preset.
    if (conf != nullptr) {
        if (compile_log_format(conf->name, conf->escape, conf->text, out, why))
            return true;
        error = "ERROR: Log-Format " + shown_text(conf->name) + " (" + shown_text(conf->origin) + "): " + why + ".\n";
        return false;
    }
    if (name == JSON_FORMAT_NAME) {
        out = json_common_format();
        return true;
    }
    const char *preset = preset_log_format_text(name);
    if (preset == nullptr) {
        std::string known;
        for (const Preset &p : PRESETS)
            known += std::string(known.empty() ? "" : ", ") + p.name;
        error = "ERROR: Unbekanntes Log-Format '" + shown_text(name) + "'. Vordefiniert sind: " + known + ".\n";
        return false;
    }
    if (compile_log_format(name, escape, preset, out, why))
        return true;
    error = "ERROR: Log-Format " + shown_text(name) + ": " + why + ".\n";
    return false;
}

bool
resolve_log_format_args(const std::vector<std::string> &args,
                        const std::function<const NamedConfFormat *(const std::string &)> &conf_lookup,
                        FormatList &out, std::string &error)
{
    // Collected apart from out, so a value that fails leaves the caller's list as it was.
    FormatList formats;
    for (const std::string &arg : args) {
        std::string escape = "default";
        std::string text = arg;
        // For "escape=json main" stop ends at 11, which gives escape "json" and, past the blank,
        // text "main".
        if (text.compare(0, 7, "escape=") == 0) {
            size_t stop = 7;
            while (stop < text.size() && !is_space(text[stop]))
                stop++;
            escape = text.substr(7, stop - 7);
            while (stop < text.size() && is_space(text[stop]))
                stop++;
            text = text.substr(stop);
        }
        LogFormat f;
        std::string why;
        if (text.find('$') == std::string::npos && is_bare_word(text)) {
            // Calling an empty std::function would throw, hence the test. On failure error already
            // holds the whole message, so why is not used here.
            if (!compile_named_format(conf_lookup ? conf_lookup(text) : nullptr, text, escape, f, error))
                return false;
        } else if (!compile_log_format(arg, escape, text, f, why)) {
            error = "ERROR: Log-Format '" + shown_text(arg) + "': " + why + ".\n";
            return false;
        }
        formats.push_back(std::move(f));
    }
    out = std::move(formats);
    return true;
}
