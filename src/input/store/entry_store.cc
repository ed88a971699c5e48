// The store keeps entries in fixed chunks of compact heads, so growing it
// never moves an entry, and their texts in the arenas the loader parsed them
// into. The capacity that the program reports is kept apart from all this: it
// grows exactly as an array of designed records would, so the printed memory
// figures and the growth messages come at the same entries as ever.
#include "input/store/entry_store.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "input/store/entry_block.h"
#include "input/store/entry_labels.h"
#include "process_end.h"
#include "verbose.h"

// ---- globals ----
int32_t max_entries = 0;
int32_t total_entries = 0;

namespace {

EntryLabel
no_labels(const ParsedLine &, const char *, size_t)
{
    return {0, nullptr};
}

int
no_hits(uint32_t)
{
    return 0;
}

const char *
no_text(uint32_t)
{
    return "";
}

void
no_count(const EntryBlock &, int)
{
}

void
no_report()
{
}

constexpr EntryLabeller NO_LABELS = {no_labels, no_hits, no_text, no_count, no_report};

// Set before a load and only read during it.
const EntryLabeller *labeller = &NO_LABELS;

constexpr int32_t INITIAL_CAPACITY = 1000;
constexpr double GROWTH_FACTOR = 1.1;
constexpr int CHUNK_BITS = 16;
constexpr int32_t CHUNK_ENTRIES = 1 << CHUNK_BITS;

bool store_allocated = false;
// A growth past INT32_MAX records fails; the free report then shows the
// capacity that was asked for, as after any failed growth.
int64_t failed_capacity = 0;

std::vector<std::unique_ptr<Entry[]>> chunks;
std::vector<std::unique_ptr<char[]>> arenas;
std::deque<std::string> source_files;
int32_t slots = 0;

Entry
empty_entry()
{
    static char texts[5];
    ParsedLine nothing{};
    nothing.ip_address = nothing.method = nothing.url_path = nothing.referrer = nothing.user_agent = "";
    nothing.zone_offset = NO_ZONE_OFFSET;
    return EntryBuilder::make(nothing, texts, "", "", 0);
}

void
append_format_failure(std::string &out, int64_t capacity)
{
    char line[160];
    snprintf(line, sizeof line, "ERROR: Speicher konnte nicht auf %lld Einträge erweitert werden, ..\n",
             static_cast<long long>(capacity));
    out += line;
    snprintf(line, sizeof line, "ERROR: Benötigter Speicher: %lu Bytes\n", store_bytes(capacity));
    out += line;
}

}  // namespace

unsigned long
store_bytes(int64_t records)
{
    return static_cast<unsigned long>(records) * DESIGNED_RECORD_SIZE;
}

const Entry &
entry_at(int32_t index)
{
    return chunks[static_cast<size_t>(index >> CHUNK_BITS)][index & (CHUNK_ENTRIES - 1)];
}

Entry &
store_entry_for_edit(int32_t index)
{
    return chunks[static_cast<size_t>(index >> CHUNK_BITS)][index & (CHUNK_ENTRIES - 1)];
}

void
store_put(int32_t index, const Entry &e)
{
    while (slots <= index) {
        if ((slots & (CHUNK_ENTRIES - 1)) == 0 && static_cast<size_t>(slots >> CHUNK_BITS) == chunks.size())
            // Left unwritten: a chunk's pages cost memory only once entries
            // reach them.
            chunks.emplace_back(new Entry[CHUNK_ENTRIES]);
        if (slots < index)
            chunks[static_cast<size_t>(slots >> CHUNK_BITS)][slots & (CHUNK_ENTRIES - 1)] = empty_entry();
        slots++;
    }
    chunks[static_cast<size_t>(index >> CHUNK_BITS)][index & (CHUNK_ENTRIES - 1)] = e;
}

void
store_keep_arena(std::unique_ptr<char[]> arena)
{
    arenas.push_back(std::move(arena));
}

const char *
store_source_file(const char *path)
{
    std::string &kept = source_files.emplace_back(path);
    if (kept.size() > SOURCE_FILE_WIDTH - 1)
        kept.resize(SOURCE_FILE_WIDTH - 1);
    // A NUL inside the path ends the text, as it ended the designed field.
    kept.resize(strlen(kept.c_str()));
    return kept.c_str();
}

void
allocate_initial_memory()
{
    max_entries = INITIAL_CAPACITY;
    failed_capacity = 0;
    try {
        chunks.reserve(64);
        chunks.emplace_back(new Entry[CHUNK_ENTRIES]);
    } catch (const std::bad_alloc &) {
        printf("ERROR: Konnte %d Einträge nicht allozieren, ..\n", INITIAL_CAPACITY);
        printf("ERROR: %lu Bytes\n", store_bytes(INITIAL_CAPACITY));
        end_process(1);
    }
    store_allocated = true;
}

bool
expand_for_next_entry(std::string &out)
{
    if (total_entries < max_entries)
        return true;
    int32_t old_capacity = max_entries;
    int64_t new_capacity = static_cast<int64_t>(old_capacity * GROWTH_FACTOR);
    char line[160];
    if (flag_verbose) {
        snprintf(line, sizeof line, "DEBUG: Dynamische Speichererweiterung von %d auf %lld Einträge um Faktor %f\n",
                 old_capacity, static_cast<long long>(new_capacity), GROWTH_FACTOR);
        out += line;
    }
    if (new_capacity > INT32_MAX) {
        // The count of entries is a 32-bit number: it must never wrap.
        failed_capacity = new_capacity;
        append_format_failure(out, new_capacity);
        return false;
    }
    max_entries = static_cast<int32_t>(new_capacity);
    if (flag_verbose) {
        snprintf(line, sizeof line, "DEBUG: Speicher erfolgreich erweitert auf %lu Bytes\n",
                 store_bytes(new_capacity));
        out += line;
    }
    return true;
}

std::string
expansion_failure_text()
{
    std::string out;
    append_format_failure(out, max_entries);
    return out;
}

void
mem_expand_dynamically()
{
    std::string out;
    bool grown = expand_for_next_entry(out);
    fputs(out.c_str(), stdout);
    if (!grown)
        cleanup_and_exit();
}

void
cleanup_memory()
{
    if (store_allocated) {
        // Printed in every run, with or without -v: the operator always sees
        // how much the store held.
        printf("\nDEBUG: %lu Bytes Speicher werden freigegeben\n",
               store_bytes(failed_capacity != 0 ? failed_capacity : max_entries));
        chunks.clear();
        arenas.clear();
        source_files.clear();
        slots = 0;
        store_allocated = false;
    }
    failed_capacity = 0;
    max_entries = 0;
    total_entries = 0;
}

void
cleanup_and_exit()
{
    if (flag_verbose)
        puts("DEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben.");
    cleanup_memory();
    end_process(1);
}

size_t
entry_text_size(const ParsedLine &f)
{
    return f.ip_address_length + f.method_length + f.url_path_length + f.referrer_length + f.user_agent_length + 5;
}

Entry
EntryBuilder::make(const ParsedLine &f, char *text, const char *source_file, const char *parsing_timestamp,
                   uint32_t rules, const char *annotation)
{
    Entry e;
    e.text_ = text;
    const char *const parts[5] = {f.ip_address, f.method, f.url_path, f.referrer, f.user_agent};
    const size_t lengths[5] = {f.ip_address_length, f.method_length, f.url_path_length, f.referrer_length,
                               f.user_agent_length};
    for (int i = 0; i < 5; i++) {
        memcpy(text, parts[i], lengths[i]);
        text += lengths[i];
        *text++ = '\0';
    }
    auto length = [&](size_t n, uint8_t bit) {
        return static_cast<uint16_t>(n | ((f.cut & bit) != 0 ? Entry::CUT_BIT : 0));
    };
    e.ip_len_ = length(f.ip_address_length, CUT_IP_ADDRESS);
    e.method_len_ = length(f.method_length, CUT_METHOD);
    e.url_len_ = length(f.url_path_length, CUT_URL_PATH);
    e.referrer_len_ = length(f.referrer_length, CUT_REFERRER);
    e.user_agent_len_ = length(f.user_agent_length, CUT_USER_AGENT);
    e.status_code_ = f.status_code;
    e.bytes_sent_ = f.bytes_sent;
    e.time_ = f.time;
    e.zone_offset_ = f.zone_offset;
    e.source_file_ = source_file;
    e.parsing_timestamp_ = parsing_timestamp;
    e.rules_ = rules;
    e.annotation_ = annotation != nullptr ? annotation : labeller->text_of(rules);
    return e;
}

void
EntryBuilder::set_rules(Entry &e, uint32_t rules)
{
    e.rules_ = rules;
    e.annotation_ = labeller->text_of(rules);
}

void
set_entry_labeller(const EntryLabeller &l)
{
    labeller = &l;
}

const EntryLabeller &
entry_labeller()
{
    return *labeller;
}
