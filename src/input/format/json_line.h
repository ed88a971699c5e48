#ifndef INPUT_JSON_LINE_H
#define INPUT_JSON_LINE_H

// Log lines that are JSON objects, read by their keys: in any order, with
// keys missing or added, objects nested. Which key fills which field comes
// from the variables of an escape=json format, or from the common key names.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/format/line_parser.h"

// The field a key's value (or a variable inside it) fills.
enum JsonRole : uint8_t {
    JSON_NONE,
    JSON_ADDRESS,
    JSON_FORWARDED,  // the address when the list's first item is one
    JSON_TIME,
    JSON_REQUEST,
    JSON_METHOD,
    JSON_URI,
    JSON_STATUS,
    JSON_BYTES,
    JSON_REFERRER,
    JSON_USER_AGENT,
    JSON_HOST,
    JSON_ROLE_COUNT,
};

// One variable of a key's value template, with the literal text before it.
struct JsonPiece {
    std::string literal;
    JsonRole role = JSON_NONE;
    int rank = 0;
};

// A key of one object level: the field its value fills (a value of several
// variables is cut into them at its literals), or the level an object
// value is read with.
struct JsonKey {
    std::string name;  // as written between the quotes
    std::vector<JsonPiece> pieces;
    std::string tail;  // the literal after the last variable
    int child = -1;    // the level of an object value
};

struct JsonLevel {
    std::vector<JsonKey> keys;
};

// How the keys of a line map to fields. Level 0 is the object itself.
struct JsonKeys {
    std::vector<JsonLevel> levels;
    // No format: the common key names, also inside nested objects.
    bool common = false;
};

// The common key names, for a log read without a format.
std::shared_ptr<const JsonKeys> common_json_keys();

// The keys of an escape=json format text, when it is one JSON object whose
// values are strings (or bare variables, or objects of such); null when the
// text is not such an object.
std::shared_ptr<const JsonKeys> json_keys_of_format(const std::string &text);

// What reading a line gave. A refused line has its own reason.
enum JsonLineResult {
    JSON_LINE_OK,
    JSON_LINE_BLANK,    // empty or only blanks: no entry, no fault
    JSON_LINE_INVALID,  // not a JSON object
    JSON_LINE_NO_TIME,  // an object without a time the reader knows
};

// Reads the line [line, line + length) (a NUL ends it; one final "\n" and
// then "\r" belong to no field) with keys and fills out as the built-in
// parser does; fields point into the line, texts as written (escapes kept).
// Touches nothing but out and the calling thread's parser, so any number of
// threads may read at once.
JsonLineResult read_json_line(const JsonKeys &keys, const char *line, size_t length, ParsedLine &out);

// The same reading with simdjson alone, without the quicker scan of a flat
// object that read_json_line tries first: for the tests that compare them.
JsonLineResult read_json_line_by_parser(const JsonKeys &keys, const char *line, size_t length, ParsedLine &out);

// The German reason of a refused line, for "... : REASON".
const char *json_refusal_text(JsonLineResult result);

// Whether the line holds nothing but blanks (and its line break).
bool is_blank_line(const char *line, size_t length);

#endif  // INPUT_JSON_LINE_H
