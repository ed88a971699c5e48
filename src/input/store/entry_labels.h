#ifndef INPUT_STORE_ENTRY_LABELS_H
#define INPUT_STORE_ENTRY_LABELS_H

// How entries come by their labels. The store keeps the rule bits of every
// entry and shows them as text; which rules there are, and what they find in
// a line, is the annotator's. The run hands its labeller to the store before
// anything loads, and the loader asks it for each line as that line is parsed,
// on the parsing threads, so that labelling costs no second pass.

#include <cstddef>
#include <cstdint>

#include "input/store/entry_block.h"
#include "input/store/parsed_line.h"

// The labels of one line: its rule bits and, where the bits alone do not
// say it, the text the entry shows (kept for the run); a null text is
// text_of(rules).
struct EntryLabel {
    uint32_t rules;
    const char *text;
};

struct EntryLabeller {
    // The labels of a parsed line, line being the text it was parsed from.
    // Reads only the line: any thread.
    EntryLabel (*label_of)(const ParsedLine &fields, const char *line, size_t length);
    // How many hits a set of rule bits counts.
    int (*hits_of)(uint32_t rules);
    // The text an entry with these bits shows, kept for the run: any thread.
    const char *(*text_of)(uint32_t rules);
    // A block of entries and its hits as it is committed, in reading order.
    void (*count_block)(const EntryBlock &block, int hits);
    // After a whole load, before its last line.
    void (*loaded)();
};

// Until a labeller is set, no entry is labelled.
void set_entry_labeller(const EntryLabeller &labeller);
const EntryLabeller &entry_labeller();

#endif  // INPUT_STORE_ENTRY_LABELS_H
