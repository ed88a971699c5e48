#include "input/format/nginx_conf.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "input/format/log_format_compile.h"
#include "input/store/terminal_text.h"
#include "plain_text.h"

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
base_name_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a whole file; false when it cannot be opened or read, or is larger
// than MAX_CONF_BYTES (too_large then set). With regular_only anything but a
// regular file is refused unread: a FIFO would block until someone writes.
bool
read_whole_file(const std::string &path, bool regular_only, std::string &text, bool &too_large)
{
    too_large = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0)
        return false;
    struct stat st;
    if (regular_only && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return false;
    }
    FILE *f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return false;
    }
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

// One file of an `nginx -T` dump: its text and the dump's line it starts on.
struct DumpedFile {
    std::string text;
    int first_line;
};
using DumpedFiles = std::map<std::string, DumpedFile>;

const char DUMP_MARK[] = "# configuration file ";

// The path a dump's "# configuration file PATH:" line names, or empty.
std::string_view
dump_mark_path(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    size_t mark = sizeof DUMP_MARK - 1;
    if (line.size() <= mark + 1 || line.compare(0, mark, DUMP_MARK) != 0 || line.back() != ':')
        return {};
    return line.substr(mark, line.size() - mark - 1);
}

// text is the output of `nginx -T` when its first line that is neither
// blank nor one of nginx's own "nginx: ..." lines (there with 2>&1) marks a
// file. Each file runs to the next mark; nginx writes every file it read
// once, the main one first.
bool
split_nginx_dump(const std::string &text, DumpedFiles &files, std::string &main_path)
{
    std::string_view whole(text), current;
    int line = 0;
    size_t body_start = 0;
    bool in_file = false, repeated = false;
    auto close_file = [&](size_t end) {
        if (!in_file || repeated)
            return;
        std::string body = text.substr(body_start, end - body_start);
        // With 2>&1 nginx's own "nginx: ..." lines (the test's verdict,
        // [warn]s) may land between or after the files; they are no
        // directives, and blanking them keeps the line numbers.
        for (size_t line_start = 0; line_start < body.size();) {
            size_t line_end = body.find('\n', line_start);
            if (line_end == std::string::npos)
                line_end = body.size();
            if (body.compare(line_start, 7, "nginx: ") == 0)
                body.erase(line_start, line_end - line_start);
            else
                line_start = line_end;
            line_start = body.find('\n', line_start);
            line_start = line_start == std::string::npos ? body.size() : line_start + 1;
        }
        files[std::string(current)].text = std::move(body);
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view l = whole.substr(at, (end == std::string::npos ? text.size() : end) - at);
        line++;
        std::string_view path = dump_mark_path(l);
        if (!path.empty()) {
            close_file(at);
            current = path;
            in_file = true;
            body_start = next;
            if (main_path.empty())
                main_path = std::string(path);
            // A file dumped twice keeps its first place, as nginx read it.
            repeated = files.count(std::string(path)) != 0;
            if (!repeated)
                files[std::string(path)].first_line = line + 1;
        } else if (!in_file) {
            std::string_view trimmed = l;
            while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ' || trimmed.back() == '\t'))
                trimmed.remove_suffix(1);
            if (!trimmed.empty() && trimmed.compare(0, 7, "nginx: ") != 0)
                return false;
        }
        at = next;
    }
    close_file(text.size());
    return !main_path.empty();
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
    Lexer(const std::string &text, const std::string &file, int first_line = 1)
        : text_(text), file_(file), line_(first_line)
    {
    }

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
                std::string shown = escape_control_bytes(std::string_view(&ch, 1), InvalidUtf8::escaped);
                return fail("unerwartetes Zeichen \"" + shown + "\" nach einem Anführungszeichen", error);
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
    const std::string &file() const { return file_; }

    // The body of a *_by_lua_block, right after its "{", up to and past the
    // "}" that closes it. The body is Lua, read as OpenResty reads it: braces
    // count only outside Lua's strings ('..' ".." with backslash escapes),
    // long brackets ([[ ]], [==[ ]==]) and comments (-- to the line's end,
    // --[[ ]]), so a quote or brace in Lua code does not end nginx's block.
    bool skip_lua_block(std::string &error)
    {
        int opened_on = line_, depth = 0;
        while (pos_ < text_.size()) {
            char ch = text_[pos_];
            if (ch == '\n') {
                line_++;
                pos_++;
            } else if (ch == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '-') {
                pos_ += 2;
                size_t level;
                if (long_bracket_at(pos_, level)) {
                    if (!skip_long_bracket(level, error))
                        return false;
                } else {
                    while (pos_ < text_.size() && text_[pos_] != '\n')
                        pos_++;
                }
            } else if (ch == '[') {
                size_t level;
                if (long_bracket_at(pos_, level)) {
                    if (!skip_long_bracket(level, error))
                        return false;
                } else {
                    pos_++;
                }
            } else if (ch == '"' || ch == '\'') {
                if (!skip_lua_string(ch, error))
                    return false;
            } else {
                pos_++;
                if (ch == '{') {
                    depth++;
                } else if (ch == '}') {
                    if (depth == 0)
                        return true;
                    depth--;
                }
            }
        }
        fail("unerwartetes Dateiende im Lua-Block ab Zeile " + std::to_string(opened_on), error);
        return false;
    }

private:
    // A long bracket opens at p: "[", level "=", "["; on true pos_ is past it.
    bool long_bracket_at(size_t p, size_t &level)
    {
        if (p >= text_.size() || text_[p] != '[')
            return false;
        size_t q = p + 1;
        while (q < text_.size() && text_[q] == '=')
            q++;
        if (q >= text_.size() || text_[q] != '[')
            return false;
        level = q - p - 1;
        pos_ = q + 1;
        return true;
    }

    bool skip_long_bracket(size_t level, std::string &error)
    {
        int opened_on = line_;
        while (pos_ < text_.size()) {
            char ch = text_[pos_++];
            if (ch == '\n') {
                line_++;
            } else if (ch == ']') {
                size_t q = pos_;
                while (q < text_.size() && text_[q] == '=')
                    q++;
                if (q < text_.size() && text_[q] == ']' && q - pos_ == level) {
                    pos_ = q + 1;
                    return true;
                }
            }
        }
        fail("unerwartetes Dateiende in einer langen Lua-Klammer ab Zeile " + std::to_string(opened_on), error);
        return false;
    }

    // A short Lua string ends at its own quote on the same line; a backslash
    // keeps the next character (a line break too), and \z the blanks after it.
    bool skip_lua_string(char quote, std::string &error)
    {
        pos_++;
        while (pos_ < text_.size()) {
            char ch = text_[pos_++];
            if (ch == quote)
                return true;
            if (ch == '\n')
                break;
            if (ch != '\\' || pos_ >= text_.size())
                continue;
            char escaped = text_[pos_++];
            if (escaped == '\n') {
                line_++;
            } else if (escaped == 'z') {
                while (pos_ < text_.size() && is_blank(text_[pos_]))
                    line_ += text_[pos_++] == '\n';
            }
        }
        fail("Zeichenkette im Lua-Block nicht beendet", error);
        return false;
    }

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
    ConfReader(NginxConf &out, std::string &error, bool follow_includes, bool regular_only)
        : out_(out), error_(error), follow_includes_(follow_includes), regular_only_(regular_only)
    {
    }

    // The main file: a dump of `nginx -T` is read as the files it holds.
    bool read_main(const std::string &path)
    {
        std::string text;
        bool too_large = false;
        if (!read_whole_file(path, regular_only_, text, too_large)) {
            error_ = "'" + path + "' " + (too_large ? "ist zu groß" : "kann nicht gelesen werden");
            return false;
        }
        return parse_main_text(text, path);
    }

    bool parse_main_text(const std::string &text, const std::string &path)
    {
        std::string main_path;
        if (split_nginx_dump(text, dumped_, main_path)) {
            dump_path_ = path;
            prefix_ = directory_of(main_path);
            const DumpedFile &main = dumped_[main_path];
            return parse_text(main.text, main_path, dump_path_, main.first_line, "");
        }
        dumped_.clear();
        prefix_ = directory_of(path);
        return parse_text(text, path, path, 1, "");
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
    // An included file, from the dump when reading one. One that cannot be
    // read is passed over with a warning: a copied configuration seldom has
    // mime.types or the distribution's snippets beside it, and what quendril
    // needs is mostly in the file at hand.
    bool include_file(const std::string &path, const std::string &included_at)
    {
        if (!dump_path_.empty()) {
            auto found = dumped_.find(path);
            if (found == dumped_.end()) {
                out_.warnings.push_back(included_at + ": eingebundene Datei '" + path +
                                        "' fehlt in der Ausgabe von nginx -T, übersprungen");
                return true;
            }
            return parse_text(found->second.text, path, dump_path_, found->second.first_line, included_at);
        }
        std::string text;
        bool too_large = false;
        if (!read_whole_file(path, regular_only_, text, too_large)) {
            out_.warnings.push_back(included_at + ": eingebundene Datei '" + path + "' " +
                                    (too_large ? "ist zu groß" : "kann nicht gelesen werden") + ", übersprungen");
            return true;
        }
        return parse_text(text, path, path, 1, included_at);
    }

    // path is the file's own name, label and first_line where its text
    // stands for messages: the dump's name and line when it came in one.
    bool parse_text(const std::string &text, const std::string &path, const std::string &label, int first_line,
                    const std::string &included_at)
    {
        std::string absolute = lexically_absolute_path(path);
        const std::string &where = included_at.empty() ? label : included_at;
        for (const std::string &open : include_stack_) {
            if (open == absolute) {
                error_ = where + ": include bindet die Datei '" + path + "' in sich selbst ein";
                return false;
            }
        }
        if (include_stack_.size() >= static_cast<size_t>(MAX_INCLUDE_DEPTH)) {
            error_ = where + ": zu tief verschachtelte include-Anweisungen";
            return false;
        }
        include_stack_.push_back(absolute);
        Lexer lexer(text, label, first_line);
        bool ok = parse_items(lexer, false);
        include_stack_.pop_back();
        return ok;
    }

    bool parse_items(Lexer &lexer, bool in_block)
    {
        const std::string &path = lexer.file();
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
                const std::string &name = words[0].text;
                if (name.size() > 13 && name.compare(name.size() - 13, 13, "_by_lua_block") == 0) {
                    if (!lexer.skip_lua_block(error_))
                        return false;
                    break;
                }
                if (depth_ >= MAX_BLOCK_DEPTH) {
                    error_ = path + ":" + std::to_string(lexer.line()) + ": zu tief verschachtelte Blöcke";
                    return false;
                }
                bool foreign = is_foreign_block(words[0].text);
                foreign_depth_ += foreign;
                depth_++;
                if (!parse_items(lexer, true))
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
            return include_file(pattern, origin);
        std::vector<std::string> files;
        if (!dump_path_.empty()) {
            // The dump holds what the glob found on the server, in nginx's
            // sorted order; a map's keys are sorted the same way.
            for (const auto &[name, file] : dumped_)
                if (fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0)
                    files.push_back(name);
        } else {
            glob_t found;
            int status = glob(pattern.c_str(), 0, nullptr, &found);
            if (status != 0 && status != GLOB_NOMATCH) {
                globfree(&found);
                out_.warnings.push_back(origin + ": include-Muster '" + pattern +
                                        "' kann nicht gelesen werden, übersprungen");
                return true;
            }
            if (status == 0)
                files.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
            globfree(&found);
        }
        for (const std::string &file : files)
            if (!include_file(file, origin))
                return false;
        return true;
    }

    NginxConf &out_;
    std::string &error_;
    bool follow_includes_;
    bool regular_only_;
    std::string prefix_;
    // Set when the main file is an `nginx -T` dump: its name and its files.
    std::string dump_path_;
    DumpedFiles dumped_;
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
    ConfReader reader(out, error, follow_includes, false);
    return reader.parse_main_text(text, origin_path) && reader.check_formats();
}

bool
read_nginx_conf(const std::string &path, NginxConf &out, std::string &error, bool regular_files_only)
{
    out = NginxConf{};
    ConfReader reader(out, error, true, regular_files_only);
    return reader.read_main(path) && reader.check_formats();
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
