#ifndef ANNOTATE_ANNOTATOR_H
#define ANNOTATE_ANNOTATOR_H

#include <cstddef>
#include <cstdint>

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

// Appends label to all_entries[index].annotation (comma-joined, cut at 63
// characters) and marks the entry annotated. Out-of-range indexes are ignored.
void annotate_entry(int index, const char *label);

// Runs the eighteen rules over all total_entries entries, in load order.
void annotate_suspicious_entries();

#endif  // ANNOTATE_ANNOTATOR_H
