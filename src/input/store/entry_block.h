#ifndef INPUT_STORE_ENTRY_BLOCK_H
#define INPUT_STORE_ENTRY_BLOCK_H

// The inside of the store, for the loader and the parser only: how entries
// are built and how a parsed run of them is handed over.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "input/store/parsed_line.h"
#include "input/store/log_entry.h"

// Entries parsed from consecutive lines of one file, with the arena that holds
// their texts. Entries point into the arena, so the two move together.
// What a sink makes of a block while it is parsed (passing and output) is
// kept with it until the block is committed.
struct EntryBlock {
    std::vector<Entry> entries;
    std::unique_ptr<char[]> arena;
    int32_t passing = 0;
    std::string output;
};

struct EntryBuilder {
    // An entry of the parsed fields; their texts are copied to text, which
    // needs entry_text_size(fields) bytes. The annotation is the labels of
    // rules unless one is given (it must live as long as the store).
    static Entry make(const ParsedLine &fields, char *text, const char *source_file,
                      const char *parsing_timestamp, uint32_t rules, const char *annotation = nullptr);

    // For tests that need values no log line gives: change one field of a
    // stored entry. An annotation text must outlive the store; a non-empty
    // one marks the entry annotated.
    static void set_status_code(Entry &e, int32_t value) { e.status_code_ = value; }
    static void set_bytes_sent(Entry &e, int32_t value) { e.bytes_sent_ = value; }
    static void set_time(Entry &e, LogTime value) { e.time_ = value; }
    static void set_rules(Entry &e, uint32_t rules);
    static void set_annotation(Entry &e, const char *text)
    {
        e.annotation_ = text;
        e.rules_ = text[0] != '\0' ? 1u : 0u;
    }
};

// The stored entry at index, for the edits above.
Entry &store_entry_for_edit(int32_t index);

// Bytes the five texts of a parsed line take in an arena, NULs included.
size_t entry_text_size(const ParsedLine &fields);

// Puts e at index; indexes below it that were never filled read as empty
// entries. Fails with std::bad_alloc when memory is exhausted.
void store_put(int32_t index, const Entry &e);

// The store takes over an arena whose entries it holds.
void store_keep_arena(std::unique_ptr<char[]> arena);

// The source file text of path (cut to its field), kept until the store is
// freed. Called from one thread at a time.
const char *store_source_file(const char *path);

#endif  // INPUT_STORE_ENTRY_BLOCK_H
