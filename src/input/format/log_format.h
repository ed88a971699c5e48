#ifndef INPUT_LOG_FORMAT_H
#define INPUT_LOG_FORMAT_H

// An nginx log_format compiled into pieces that a line is matched against:
// the operator's own layouts, read with the same fields as the built-in one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/format/line_parser.h"

enum FormatEscape { ESCAPE_DEFAULT, ESCAPE_JSON, ESCAPE_NONE };

// How a format reads a line: by its text, as the built-in parser does, or
// as a JSON object by its keys (input/format/line_reading.h).
enum LineReading { READ_TEXT, READ_BUILTIN, READ_JSON };
struct JsonKeys;

// What a variable's value is made of, and so how far it runs.
enum ValueShape {
    SHAPE_TEXT,          // runs to the next literal text
    SHAPE_NUMBERS,       // digits, one dot, "-", lists joined by ", " or " : "
    SHAPE_ADDRESS_LIST,  // non-blank items joined by ", " or " : "
    SHAPE_TIME_LOCAL,    // 31/Aug/2025:00:11:42 +0000
    SHAPE_TIME_ISO8601,  // 2025-08-31T00:11:42+00:00
    SHAPE_MSEC,          // 1756599102.123
};

// Which field of the entry a variable fills.
enum FieldRole {
    ROLE_NONE,
    ROLE_ADDRESS,  // with its rank among the address variables
    ROLE_TIME,
    ROLE_REQUEST,
    ROLE_METHOD,
    ROLE_URI,
    ROLE_STATUS,
    ROLE_BYTES,
    ROLE_REFERRER,
    ROLE_USER_AGENT,
};

struct FormatVariable {
    std::string name;     // without the "$"
    std::string literal;  // the text that comes before it
    ValueShape shape = SHAPE_TEXT;
    FieldRole role = ROLE_NONE;
    bool forwarded_list = false;  // the address is the list's first item
    bool fills = false;           // the variable chosen for its role's field
};

// How the matcher finds where a variable's value ends.
enum StepEnd : uint8_t {
    END_AT_LITERAL,  // a text value: at the next literal
    END_AT_TAIL,     // the last text value: at the text that ends the line
    END_ADJACENT,    // a text value followed at once by another text: empty
    END_BEFORE_NUMBER,  // ... by a number or a time: up to its digit or "-"
    END_BEFORE_SLASH,   // ... by a URI: up to its "/"
    END_AT_QUOTE,    // a text value whose literal begins with a quote that
                     // escape=default leaves only there
    // A value of a shape runs as far as the shape allows.
    END_NUMBERS,
    END_NUMBERS_THEN_BYTE,  // followed by a literal of one byte, not the last
    END_ADDRESS_LIST,
    END_TIME,
};

// One variable as the matcher walks it, with the length of the literal
// before it and where the one after it stands (an offset into
// LogFormat::literals, so that a copied format stays whole).
struct MatchStep {
    ValueShape shape = SHAPE_TEXT;
    FieldRole role = ROLE_NONE;
    StepEnd end = END_AT_LITERAL;
    bool fills = false;
    bool forwarded_list = false;
    bool is_time = false;  // the variable chosen for the entry's time
    bool last = false;
    char next_first = '\0';  // the first byte of the literal after the value
    uint32_t before_size = 0;
    uint32_t next_at = 0, next_size = 0;
    // The literal after the value as the first bytes of a word and the mask
    // of its length, when it is at most 8 bytes long.
    uint64_t next_word = 0, next_mask = 0;
};

struct LogFormat {
    std::string name;  // the NAME or the TEXT as given
    FormatEscape escape = ESCAPE_DEFAULT;
    std::vector<FormatVariable> variables;
    std::string tail;  // the text after the last variable
    std::vector<MatchStep> steps;  // one per variable
    std::string literals;          // every variable's literal, then the tail
    // Which variable fills each field; -1 when the format has none.
    int address = -1;
    int time = -1;
    int request = -1;
    int method = -1;
    int uri = -1;
    int status = -1;
    int bytes = -1;
    int referrer = -1;
    int user_agent = -1;
    LineReading reading = READ_TEXT;
    std::shared_ptr<const JsonKeys> json_keys;  // with READ_JSON
};

// The escape an escape= word names; false for any other word.
bool parse_format_escape(const std::string &word, FormatEscape &escape);

// Compiles an nginx log_format text (its quoted pieces joined) with the given
// escape ("default", "json" or "none"). A format without an address, a time,
// the request (or method and URI) or the status is refused. On failure
// error_message is a German clause naming the fault, without level word and
// without the format's name, for the caller to say where it came from.
bool compile_log_format(const std::string &name, const std::string &escape, const std::string &text, LogFormat &out,
                        std::string &error_message);

// The text of a predefined format (combined, main, upstreaminfo); null if
// there is no such preset.
const char *preset_log_format_text(const std::string &name);

// The preset names, in the order the help and the messages list them.
const std::vector<std::string> &preset_log_format_names();

// Tried in order; the first that matches wins.
using FormatList = std::vector<LogFormat>;

// Where a line failed to match: the variable whose value, or the literal
// before or after it, did not fit.
struct FormatMismatch {
    size_t variable = 0;
};

// Matches the whole line [line, line + length) (a NUL ends it; one final
// "\n" and then "\r" belong to no field) and fills out as the built-in parser
// does. Touches nothing but out and miss, so any number of threads may match.
bool match_log_format(const LogFormat &format, const char *line, size_t length, ParsedLine &out,
                      FormatMismatch &miss);

// The message of a line that none of the formats matches, with the line as
// read (escaped for a terminal), naming each format and where it failed.
std::string format_mismatch_text(const FormatList &formats, const char *line, size_t length);

// A log_format read from an nginx.conf: its name, escape and joined text, and
// where it stands (file and line) for messages.
struct NamedConfFormat {
    std::string name, escape, text, origin;
};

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

#endif  // INPUT_LOG_FORMAT_H
