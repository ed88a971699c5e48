#ifndef INPUT_JSON_LINE_H
#define INPUT_JSON_LINE_H

// Log lines that are JSON objects, read by their keys: in any order, with
// keys missing or added, objects nested.

#include <cstddef>

#include "input/format/json_keys.h"
#include "input/format/line_parser.h"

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
