// One configuration text through the nginx.conf reader, without includes,
// so no file is opened. What it reads must hold together: every access_log
// names combined or a format it read, no name twice, every origin in the
// text's file. Written out again in a plain form (every word quoted) and
// read back it must give the same formats and access logs, which checks the
// quoting and the unescaping against each other. Every access_log path
// that is absolute must map a file of that path to itself.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "input/format/nginx_conf.h"

namespace {

const std::string ORIGIN = "/etc/nginx/nginx.conf";

std::string
quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + "'";
}

void
check_read(const NginxConf &conf)
{
    for (size_t i = 0; i < conf.formats.size(); i++) {
        const ConfLogFormat &f = conf.formats[i];
        if (f.name == "combined")
            fuzz_fail("combined cannot be redefined");
        if (f.escape != "default" && f.escape != "json" && f.escape != "none")
            fuzz_fail("an escape other than default, json or none was kept");
        if (f.origin.compare(0, ORIGIN.size() + 1, ORIGIN + ":") != 0)
            fuzz_fail("a format's origin is not in the file read");
        for (size_t j = 0; j < i; j++)
            if (conf.formats[j].name == f.name)
                fuzz_fail("a format name was kept twice");
        if (find_conf_format(conf, f.name) != &f)
            fuzz_fail("find_conf_format does not find a format by its name");
    }
    for (const ConfAccessLog &log : conf.access_logs) {
        if (log.format != "combined" && find_conf_format(conf, log.format) == nullptr)
            fuzz_fail("an access_log names a format that was not read");
        if (log.path == "off" || log.path.compare(0, 7, "syslog:") == 0)
            fuzz_fail("an access_log that writes no file was kept");
        if (log.origin.compare(0, ORIGIN.size() + 1, ORIGIN + ":") != 0)
            fuzz_fail("an access_log's origin is not in the file read");
        if (!log.path.empty() && log.path[0] == '/') {
            const ConfAccessLog *found = access_log_for_file(conf, log.path);
            if (found == nullptr ||
                lexically_absolute_path(found->path) != lexically_absolute_path(log.path))
                fuzz_fail("an access_log's own path does not map to that path");
        }
    }
}

std::string
written_out(const NginxConf &conf)
{
    std::string text;
    for (const ConfLogFormat &f : conf.formats)
        text += "log_format " + quoted(f.name) + " escape=" + f.escape + " " + quoted(f.text) + ";\n";
    for (const ConfAccessLog &log : conf.access_logs)
        text += "access_log " + quoted(log.path) + " " + quoted(log.format) + ";\n";
    return text;
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    NginxConf conf;
    std::string error;
    if (!parse_nginx_conf_text(text, ORIGIN, false, conf, error)) {
        if (error.compare(0, ORIGIN.size() + 1, ORIGIN + ":") != 0)
            fuzz_fail("a refusal does not begin with the file and line");
        return 0;
    }
    check_read(conf);
    NginxConf again;
    if (!parse_nginx_conf_text(written_out(conf), ORIGIN, false, again, error))
        fuzz_fail("what was read, written out again, is refused");
    if (again.formats.size() != conf.formats.size() || again.access_logs.size() != conf.access_logs.size())
        fuzz_fail("written out again, the counts differ");
    for (size_t i = 0; i < conf.formats.size(); i++) {
        const ConfLogFormat &a = conf.formats[i], &b = again.formats[i];
        if (a.name != b.name || a.escape != b.escape || a.text != b.text)
            fuzz_fail("written out again, a format differs");
    }
    for (size_t i = 0; i < conf.access_logs.size(); i++) {
        const ConfAccessLog &a = conf.access_logs[i], &b = again.access_logs[i];
        if (a.path != b.path || a.format != b.format)
            fuzz_fail("written out again, an access_log differs");
    }
    return 0;
}
