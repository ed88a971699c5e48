#ifndef ANNOTATE_ANNOTATOR_H
#define ANNOTATE_ANNOTATOR_H

#include <cstddef>
#include <cstdint>

#include "input/store/entry_labels.h"
#include "input/store/parsed_line.h"

// Number of rule hits of the run: an entry flagged by three rules adds three.
extern int32_t suspicious_patterns_count;

// 1 if pattern occurs in text, ASCII letters compared without case. Only the
// first 511 characters of text and the first 255 of pattern take part.
int search_in_string(const char *text, const char *pattern);

// How many characters of a text and of a pattern search_in_string looks at.
constexpr size_t SEARCH_TEXT_LIMIT = 511;
constexpr size_t SEARCH_PATTERN_LIMIT = 255;

// Copies at most limit characters of src into dest, folding A-Z to a-z, and
// terminates it (dest holds limit + 1 bytes). Returns the copied length.
size_t fold_ascii(char *dest, const char *src, size_t limit);

// 1 if the folded pattern occurs in the folded text (both as made by
// fold_ascii); an empty pattern occurs everywhere.
int folded_contains(const char *text, size_t text_len, const char *pattern, size_t pattern_len);

// The eighteen rules (one of them with two labels) as bits, in the order they
// are tried and their labels joined.
constexpr int ANNOTATION_RULE_COUNT = 19;
static_assert(ANNOTATION_RULE_BITS == (uint32_t{1} << ANNOTATION_RULE_COUNT) - 1, "one bit per rule");

// The set of rules that fire for a parsed line. Reads only the line, so any
// number of threads may call it.
uint32_t match_annotation_rules(const ParsedLine &fields);

// Writes the labels of rules, comma-joined and cut at 63 characters, into text
// (64 bytes). Returns the length.
size_t render_annotation(uint32_t rules, char *text);

// The rendered labels of rules, made once per set and kept for the run. Safe
// to call from any thread.
const char *annotation_text(uint32_t rules);

// How many rule hits a set of rules adds to suspicious_patterns_count.
int count_rule_hits(uint32_t rules);

// Reports the annotation of the loaded entries (DEBUG lines only); the rules
// ran on every entry as it was parsed.
void annotate_suspicious_entries();

// The rules as the store's labeller: the run sets it before the load, and the
// loader labels every line as it parses it and reports the pass at its end.
const EntryLabeller &annotation_labeller();

#endif  // ANNOTATE_ANNOTATOR_H
