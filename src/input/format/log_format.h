#ifndef INPUT_LOG_FORMAT_H
#define INPUT_LOG_FORMAT_H

// An nginx log_format as compiled: its variables and the steps a line is
// matched along. The steps are the one interface between the compiler
// (log_format_compile.h), which makes them, and the matcher
// (log_format_match.h), which walks them, as a regular expression's program
// stands between its compiler and its machine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum FormatEscape { ESCAPE_DEFAULT, ESCAPE_JSON, ESCAPE_NONE };

// How a format reads a line: by its text, as the built-in parser does, or
// as a JSON object by its keys (input/format/line_reading.h).
enum LineReading { READ_TEXT, READ_BUILTIN, READ_JSON };
struct JsonKeys;

// What a variable's value is made of, and so how far it runs.
enum ValueShape {
    SHAPE_TEXT,          // runs to the next literal text
    SHAPE_NUMBERS,       // digits, one dot, "-", lists joined by ", " or " : "
    SHAPE_ADDRESS,       // one item of an address list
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
    bool fills = false;   // its value goes into the entry (every address source)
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
    END_ADDRESS,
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
    // When the value's end was found and the rest of the line does not
    // match, another end may be tried: a later literal, a shorter list.
    bool can_choose = false;
    bool is_time = false;  // the variable chosen for the entry's time
    bool last = false;
    char next_first = '\0';  // the first byte of the literal after the value
    uint8_t address_source = 0;  // an AddressSource, for a ROLE_ADDRESS value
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
    // The fields the format has no variable for, named for the operator
    // ("Status, Bytes"); empty when it has them all.
    std::string lacking;
    LineReading reading = READ_TEXT;
    std::shared_ptr<const JsonKeys> json_keys;  // with READ_JSON
};

// Tried in order; the first that matches wins.
using FormatList = std::vector<LogFormat>;

#endif  // INPUT_LOG_FORMAT_H
