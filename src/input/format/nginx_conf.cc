#include "input/format/nginx_conf.h"

#include <glob.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "input/format/log_format_compile.h"

namespace {

// A configuration file larger than this is no configuration: it guards a
// mistaken --nginx-conf=/dev/zero.
const size_t MAX_CONF_BYTES = 64u << 20;
// Blocks nested deeper, or includes deeper than this, are refused instead of
// exhausting the stack.
const int MAX_BLOCK_DEPTH = 100;
const int MAX_INCLUDE_DEPTH = 32;

// Blocks whose contents are no http directives: their entries (mime types,
// map values) can carry any name, and stream and mail keep log formats of
// their own, which are no http access logs.
bool
is_foreign_block(const std::string &name)
{
    static const char *const names[] = {"stream", "mail", "types", "map", "geo", "split_clients", "charset_map"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

std::string
directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string
base_name_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string
printable_char(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || u >= 0x80) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", u);
        return hex;
    }
    return std::string(1, c);
}

// Reads a whole file; false when it cannot be opened or read, or is larger
// than MAX_CONF_BYTES (too_large then set).
bool
read_whole_file(const std::string &path, std::string &text, bool &too_large)
{
    too_large = false;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (text.size() + n > MAX_CONF_BYTES) {
            too_large = true;
            fclose(f);
            return false;
        }
        text.append(buffer, n);
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    return !failed;
}

enum class Stop { SEMICOLON, BLOCK_START, BLOCK_END, END_OF_FILE, ERROR };

struct Word {
    std::string text;
    int line;
};

// nginx's own tokenizer: words split by blanks, ";" ends a directive, "{"
// opens a block, "}" at the start of a word closes one, "#" at the start of
// a word comments out the rest of the line; single or double quotes hold
// blanks, and a backslash keeps the next character from ending anything.
// When a word is taken, \" \' \\ lose their backslash and \t \r \n become
// the control characters; every other backslash stays.
class Lexer {
public:
    Lexer(const std::string &text, const std::string &file) : text_(text), file_(file) {}

    Stop next(std::vector<Word> &words, std::string &error)
    {
        words.clear();
        bool last_space = true, need_space = false, quoted = false, variable = false;
        bool d_quoted = false, s_quoted = false;
        size_t start = 0;
        int start_line = line_;
        for (;;) {
            if (pos_ >= text_.size()) {
                if (!words.empty() || !last_space)
                    return fail("unerwartetes Dateiende, \";\" oder \"}\" erwartet", error);
                return Stop::END_OF_FILE;
            }
            char ch = text_[pos_++];
            if (ch == '\n')
                line_++;
            if (need_space) {
                need_space = false;
                if (is_blank(ch)) {
                    last_space = true;
                    continue;
                }
                if (ch == ';')
                    return Stop::SEMICOLON;
                if (ch == '{')
                    return Stop::BLOCK_START;
                if (ch == ')') {
                    last_space = true;
                    continue;
                }
                return fail("unerwartetes Zeichen \"" + printable_char(ch) + "\" nach einem Anführungszeichen",
                            error);
            }
            if (last_space) {
                if (is_blank(ch))
                    continue;
                start = pos_ - 1;
                start_line = line_;
                switch (ch) {
                case ';':
                    if (words.empty())
                        return fail("unerwartetes \";\"", error);
                    return Stop::SEMICOLON;
                case '{':
                    if (words.empty())
                        return fail("unerwartetes \"{\"", error);
                    return Stop::BLOCK_START;
                case '}':
                    if (!words.empty())
                        return fail("unerwartetes \"}\"", error);
                    return Stop::BLOCK_END;
                case '#':
                    while (pos_ < text_.size() && text_[pos_] != '\n')
                        pos_++;
                    continue;
                case '\\':
                    quoted = true;
                    last_space = false;
                    continue;
                case '"':
                    start++;
                    d_quoted = true;
                    last_space = false;
                    continue;
                case '\'':
                    start++;
                    s_quoted = true;
                    last_space = false;
                    continue;
                case '$':
                    variable = true;
                    last_space = false;
                    continue;
                default:
                    last_space = false;
                    continue;
                }
            }
            // Inside a word.
            if (ch == '{' && variable)
                continue;
            variable = false;
            if (quoted) {
                quoted = false;
                continue;
            }
            if (ch == '\\') {
                quoted = true;
                continue;
            }
            if (ch == '$') {
                variable = true;
                continue;
            }
            bool found = false;
            if (d_quoted) {
                if (ch == '"') {
                    d_quoted = false;
                    need_space = true;
                    found = true;
                }
            } else if (s_quoted) {
                if (ch == '\'') {
                    s_quoted = false;
                    need_space = true;
                    found = true;
                }
            } else if (is_blank(ch) || ch == ';' || ch == '{') {
                last_space = true;
                found = true;
            }
            if (!found)
                continue;
            words.push_back(Word{unescape(std::string_view(text_).substr(start, pos_ - 1 - start)), start_line});
            if (ch == ';')
                return Stop::SEMICOLON;
            if (ch == '{')
                return Stop::BLOCK_START;
        }
    }

    int line() const { return line_; }

private:
    static bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

    static std::string unescape(std::string_view raw)
    {
        std::string out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char next = raw[i + 1];
                if (next == '"' || next == '\'' || next == '\\') {
                    out += next;
                    i++;
                    continue;
                }
                if (next == 't' || next == 'r' || next == 'n') {
                    out += next == 't' ? '\t' : next == 'r' ? '\r' : '\n';
                    i++;
                    continue;
                }
            }
            out += raw[i];
        }
        return out;
    }

    Stop fail(const std::string &what, std::string &error)
    {
        error = file_ + ":" + std::to_string(line_) + ": " + what;
        return Stop::ERROR;
    }

    const std::string &text_;
    const std::string &file_;
    size_t pos_ = 0;
    int line_ = 1;
};

class ConfReader {
public:
    ConfReader(NginxConf &out, std::string &error, bool follow_includes, std::string prefix)
        : out_(out), error_(error), follow_includes_(follow_includes), prefix_(std::move(prefix))
    {
    }

    bool read_file(const std::string &path, const std::string &included_at)
    {
        std::string text;
        bool too_large = false;
        if (!read_whole_file(path, text, too_large)) {
            std::string why = too_large ? "ist zu groß" : "kann nicht gelesen werden";
            error_ = included_at.empty() ? "'" + path + "' " + why
                                         : included_at + ": eingebundene Datei '" + path + "' " + why;
            return false;
        }
        return parse_text(text, path);
    }

    bool parse_text(const std::string &text, const std::string &path)
    {
        std::string absolute = lexically_absolute_path(path);
        for (const std::string &open : include_stack_) {
            if (open == absolute) {
                error_ = path + ": include bindet die Datei in sich selbst ein";
                return false;
            }
        }
        if (include_stack_.size() >= static_cast<size_t>(MAX_INCLUDE_DEPTH)) {
            error_ = path + ": zu tief verschachtelte include-Anweisungen";
            return false;
        }
        include_stack_.push_back(absolute);
        Lexer lexer(text, path);
        bool ok = parse_items(lexer, path, false);
        include_stack_.pop_back();
        return ok;
    }

    // An access_log naming a format that no log_format defines is an error;
    // a format may be defined after its use.
    bool check_formats()
    {
        for (const ConfAccessLog &log : out_.access_logs) {
            if (log.format != "combined" && find_conf_format(out_, log.format) == nullptr) {
                error_ = log.origin + ": access_log nennt das unbekannte log_format \"" + log.format + "\"";
                return false;
            }
        }
        return true;
    }

private:
    bool parse_items(Lexer &lexer, const std::string &path, bool in_block)
    {
        std::vector<Word> words;
        for (;;) {
            switch (lexer.next(words, error_)) {
            case Stop::ERROR:
                return false;
            case Stop::END_OF_FILE:
                if (in_block) {
                    error_ = path + ":" + std::to_string(lexer.line()) + ": unerwartetes Dateiende, \"}\" erwartet";
                    return false;
                }
                return true;
            case Stop::BLOCK_END:
                if (!in_block) {
                    error_ = path + ":" + std::to_string(lexer.line()) + ": unerwartetes \"}\"";
                    return false;
                }
                return true;
            case Stop::SEMICOLON:
                if (!directive(words, path))
                    return false;
                break;
            case Stop::BLOCK_START: {
                if (depth_ >= MAX_BLOCK_DEPTH) {
                    error_ = path + ":" + std::to_string(lexer.line()) + ": zu tief verschachtelte Blöcke";
                    return false;
                }
                bool foreign = is_foreign_block(words[0].text);
                foreign_depth_ += foreign;
                depth_++;
                if (!parse_items(lexer, path, true))
                    return false;
                depth_--;
                foreign_depth_ -= foreign;
                break;
            }
            }
        }
    }

    bool directive(const std::vector<Word> &words, const std::string &path)
    {
        if (foreign_depth_ > 0)
            return true;
        const std::string &name = words[0].text;
        std::string origin = path + ":" + std::to_string(words[0].line);
        if (name == "log_format")
            return log_format(words, origin);
        if (name == "access_log")
            return access_log(words, origin);
        if (name == "include" && follow_includes_)
            return include(words, origin);
        return true;
    }

    bool log_format(const std::vector<Word> &words, const std::string &origin)
    {
        if (words.size() < 3) {
            error_ = origin + ": log_format braucht einen Namen und einen Text";
            return false;
        }
        ConfLogFormat format;
        format.name = words[1].text;
        format.escape = "default";
        format.origin = origin;
        size_t first = 2;
        if (words[2].text.compare(0, 7, "escape=") == 0) {
            format.escape = words[2].text.substr(7);
            FormatEscape escape;
            if (!parse_format_escape(format.escape, escape)) {
                error_ = origin + ": unbekanntes escape=\"" + format.escape + "\" (erlaubt: default, json, none)";
                return false;
            }
            first = 3;
        }
        for (size_t i = first; i < words.size(); i++)
            format.text += words[i].text;
        if (format.name == "combined") {
            error_ = origin + ": log_format \"combined\" ist in nginx vordefiniert";
            return false;
        }
        if (const ConfLogFormat *earlier = find_conf_format(out_, format.name)) {
            error_ = origin + ": log_format \"" + format.name + "\" ist schon in " + earlier->origin + " definiert";
            return false;
        }
        out_.formats.push_back(std::move(format));
        return true;
    }

    bool access_log(const std::vector<Word> &words, const std::string &origin)
    {
        if (words.size() < 2) {
            error_ = origin + ": access_log braucht einen Pfad oder off";
            return false;
        }
        const std::string &target = words[1].text;
        if (target == "off" || target.compare(0, 7, "syslog:") == 0)
            return true;
        // Whatever follows the format name (buffer=, flush=, gzip, if=)
        // changes how nginx writes, not what.
        ConfAccessLog log{target, words.size() >= 3 ? words[2].text : "combined", origin};
        out_.access_logs.push_back(std::move(log));
        return true;
    }

    bool include(const std::vector<Word> &words, const std::string &origin)
    {
        if (words.size() != 2) {
            error_ = origin + ": include braucht genau ein Dateimuster";
            return false;
        }
        std::string pattern = words[1].text;
        if (pattern.empty() || pattern[0] != '/')
            pattern = prefix_ + "/" + pattern;
        if (pattern.find_first_of("*?[") == std::string::npos)
            return read_file(pattern, origin);
        glob_t found;
        int status = glob(pattern.c_str(), 0, nullptr, &found);
        if (status == GLOB_NOMATCH) {
            globfree(&found);
            return true;
        }
        if (status != 0) {
            globfree(&found);
            error_ = origin + ": include-Muster '" + pattern + "' kann nicht gelesen werden";
            return false;
        }
        std::vector<std::string> files(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
        for (const std::string &file : files)
            if (!read_file(file, origin))
                return false;
        return true;
    }

    NginxConf &out_;
    std::string &error_;
    bool follow_includes_;
    std::string prefix_;
    std::vector<std::string> include_stack_;
    int depth_ = 0;  // of the blocks open around the word read
    int foreign_depth_ = 0;
};

bool
all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// name is log's file name or one of its rotated names: NAME.N, NAME.N.gz,
// NAME-YYYYMMDD, NAME-YYYYMMDD.gz.
bool
is_name_or_rotation(std::string_view name, std::string_view log)
{
    if (name.compare(0, log.size(), log) != 0)
        return false;
    std::string_view rest = name.substr(log.size());
    if (rest.empty())
        return true;
    if (rest.size() > 3 && rest.substr(rest.size() - 3) == ".gz")
        rest.remove_suffix(3);
    if (rest.size() >= 2 && rest[0] == '.')
        return all_digits(rest.substr(1));
    if (rest.size() == 9 && rest[0] == '-')
        return all_digits(rest.substr(1));
    return false;
}

// The directives that write input_path by its full path, else those of the
// one path whose name fits.
std::vector<const ConfAccessLog *>
writers_of(const NginxConf &conf, const std::string &input_path)
{
    std::string wanted = lexically_absolute_path(input_path);
    std::string wanted_dir = directory_of(wanted), wanted_name = base_name_of(wanted);
    std::vector<const ConfAccessLog *> by_path, by_name, exact;
    std::vector<std::string> names_paths;
    for (const ConfAccessLog &log : conf.access_logs) {
        std::string path = lexically_absolute_path(log.path);
        std::string name = base_name_of(path);
        if (!is_name_or_rotation(wanted_name, name))
            continue;
        // nginx takes a relative path against its install prefix, which the
        // configuration does not tell: such a path fits by name only.
        if (!log.path.empty() && log.path[0] == '/' && directory_of(path) == wanted_dir) {
            by_path.push_back(&log);
            if (name == wanted_name)
                exact.push_back(&log);
            continue;
        }
        by_name.push_back(&log);
        bool seen = false;
        for (const std::string &p : names_paths)
            seen = seen || p == path;
        if (!seen)
            names_paths.push_back(path);
    }
    if (!by_path.empty()) {
        // The exact name before a rotated one: access.log.1 as its own
        // access_log path is not access.log's rotation.
        return exact.empty() ? by_path : exact;
    }
    if (names_paths.size() == 1)
        return by_name;
    return {};
}

}  // namespace

std::string
lexically_absolute_path(const std::string &path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            full = std::string(cwd) + "/" + full;
        else
            full = "/" + full;
    }
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

const char *
default_nginx_conf_path()
{
    const char *path = getenv("QUENDRIL_NGINX_CONF");
    return path != nullptr && path[0] != '\0' ? path : "/etc/nginx/nginx.conf";
}

bool
parse_nginx_conf_text(const std::string &text, const std::string &origin_path, bool follow_includes,
                      NginxConf &out, std::string &error)
{
    out = NginxConf{};
    ConfReader reader(out, error, follow_includes, directory_of(origin_path));
    return reader.parse_text(text, origin_path) && reader.check_formats();
}

bool
read_nginx_conf(const std::string &path, NginxConf &out, std::string &error)
{
    out = NginxConf{};
    ConfReader reader(out, error, true, directory_of(path));
    return reader.read_file(path, "") && reader.check_formats();
}

const ConfLogFormat *
find_conf_format(const NginxConf &conf, const std::string &name)
{
    for (const ConfLogFormat &format : conf.formats)
        if (format.name == name)
            return &format;
    return nullptr;
}

const ConfAccessLog *
access_log_for_file(const NginxConf &conf, const std::string &input_path)
{
    std::vector<const ConfAccessLog *> writers = writers_of(conf, input_path);
    return writers.empty() ? nullptr : writers.front();
}

std::vector<std::string>
conf_formats_for_file(const NginxConf &conf, const std::string &input_path)
{
    std::vector<std::string> names;
    for (const ConfAccessLog *log : writers_of(conf, input_path)) {
        bool seen = false;
        for (const std::string &n : names)
            seen = seen || n == log->format;
        if (!seen)
            names.push_back(log->format);
    }
    return names;
}
