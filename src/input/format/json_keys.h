#ifndef INPUT_JSON_KEYS_H
#define INPUT_JSON_KEYS_H

// Which key of a JSON log line fills which field of the entry: the keys of
// an escape=json format's text, by the variables in their values, or the
// key names common in JSON access logs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The field a key's value (or a variable inside it) fills.
enum JsonRole : uint8_t {
    JSON_NONE,
    JSON_ADDRESS,
    JSON_FORWARDED,  // a header: the address when its first comma-separated item is one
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

// A common key name with the field it fills and its rank among the names
// of that field (the lower is taken).
struct JsonKeyName {
    const char *name;
    JsonRole role;
    int rank;
};

// The common key name [k, k + n), or null.
const JsonKeyName *find_common_json_key(const char *k, size_t n);

#endif  // INPUT_JSON_KEYS_H
