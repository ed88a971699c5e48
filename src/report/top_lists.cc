#include "report/top_lists.h"

// Both lists count one text field of the passing entries. Every distinct key
// is counted and ranked by its count, equal counts in the order of first
// appearance; only the first 20 rows and the number of keys are printed, so
// only those 20 are ever put in order.
//
// The count runs in two parallel steps. First, each block of consecutive
// entries counts its own keys in a table small enough to stay in a core's
// cache, reading the entries once and in order, and copies each distinct key
// into a pool of its own. Then each share of the hash values adds up the
// block counts of its keys, block after block, so a key's first appearance
// is that of the earliest block that holds it. Neither step depends on how
// the work falls onto threads, so the lists are the same at any thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/parallel_pass.h"
#include "input/store/terminal_text.h"

namespace {

constexpr int TOP_COUNT = 20;
constexpr size_t IP_KEY_LIMIT = 49;
constexpr size_t USER_AGENT_KEY_LIMIT = 255;
constexpr int32_t BLOCK_ENTRIES = 1 << 12;
constexpr int SHARE_BITS = 4;
constexpr size_t SHARES = size_t{1} << SHARE_BITS;

struct KeyCount {
    std::string_view key;  // the text in the store, for printing
    int count;
    int32_t first;  // the index of the key's first entry
};

// A 64-bit hash of a key, read 8 bytes at a time. The share is taken from
// its top bits and the table slot from its low bits, so the two do not
// depend on each other.
uint64_t
hash_key(std::string_view key)
{
    const char *p = key.data();
    size_t n = key.size();
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
    while (n >= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    memcpy(&tail, p, n);
    h = (h ^ tail) * 0x94d049bb133111ebULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

size_t
share_of(uint64_t hash)
{
    return static_cast<size_t>(hash >> (64 - SHARE_BITS));
}

// One distinct key of a table: its count, first entry, and where its copy
// stands in the table's pool.
struct Row {
    uint64_t hash;
    size_t pool_at;
    uint32_t length;
    int count;
    int32_t first;
};

// Rows in the order their keys first turned up, with the copies of the keys
// in one pool, and an open-addressing index over them kept at most half full.
// A slot holds the high half of its key's hash beside the row, so a probe
// reads a row only where that half agrees.
class KeyTable {
public:
    KeyTable() : slots_(INITIAL_SLOTS, Slot{0, 0}) {}

    // The row of key, added with count 0 and first entry `first` when it is
    // not there yet.
    Row &find_or_add(uint64_t hash, std::string_view key, int32_t first)
    {
        size_t mask = slots_.size() - 1;
        uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot slot = slots_[i];
            if (slot.row == 0) {
                rows_.push_back({hash, pool_.size(), static_cast<uint32_t>(key.size()), 0, first});
                pool_.append(key);
                slots_[i] = {tag, static_cast<uint32_t>(rows_.size())};
                if (2 * rows_.size() > slots_.size())
                    grow();
                return rows_.back();
            }
            if (slot.tag == tag) {
                Row &row = rows_[slot.row - 1];
                if (row.hash == hash && key_of(row) == key)
                    return row;
            }
        }
    }

    std::string_view key_of(const Row &row) const { return {pool_.data() + row.pool_at, row.length}; }
    const std::vector<Row> &rows() const { return rows_; }

    // The index is not needed once the table is complete.
    void drop_index() { std::vector<Slot>().swap(slots_); }

private:
    static constexpr size_t INITIAL_SLOTS = 1024;

    struct Slot {
        uint32_t tag;
        uint32_t row;  // the row's index plus one; 0 for an empty slot
    };

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2, Slot{0, 0});
        old.swap(slots_);
        size_t mask = slots_.size() - 1;
        for (const Slot &s : old) {
            if (s.row == 0)
                continue;
            size_t i = rows_[s.row - 1].hash & mask;
            while (slots_[i].row != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::vector<Row> rows_;
    std::string pool_;
};

// A key of one block with its count there, as the first step hands it to
// its share.
struct Item {
    uint64_t hash;
    const char *text;
    uint32_t length;
    int32_t first;
    int count;
};

// The keys of one block of entries, counted, and apart by share in the order
// of their first entries. The items point into the table's pool.
struct BlockItems {
    KeyTable table;
    std::vector<Item> share[SHARES];
};

// Ranks first by count, then by first appearance: the order a stable sort by
// count gives rows that stand in the order of first appearance.
bool
ranks_before(const KeyCount &a, const KeyCount &b)
{
    return a.count != b.count ? a.count > b.count : a.first < b.first;
}

struct Ranking {
    std::vector<KeyCount> top;  // at most TOP_COUNT rows, in rank order
    int distinct;
};

// The filter set does not change during one list, and the tests it runs read
// only the entry and the prepared set, so any number of threads may test.
Ranking
rank_keys(std::string_view (*field)(const Entry &), size_t key_limit)
{
    prepare_filters();
    bool all = !any_filter_active();
    int32_t n = total_entries;
    size_t blocks = static_cast<size_t>((n + BLOCK_ENTRIES - 1) / BLOCK_ENTRIES);
    std::vector<BlockItems> items(blocks);
    parallel_pass(size_t{0}, blocks, [&](size_t b) {
        BlockItems &block = items[b];
        int32_t begin = static_cast<int32_t>(b) * BLOCK_ENTRIES;
        int32_t end = std::min(n, begin + BLOCK_ENTRIES);
        for (int32_t i = begin; i < end; i++) {
            // The entries are read in order, but the table work between two
            // of them hides the next ones from the processor's own prefetch.
            if (i + 16 < end)
                __builtin_prefetch(&entry_at(i + 16));
            if (i + 8 < end)
                __builtin_prefetch(field(entry_at(i + 8)).data());
            const Entry &e = entry_at(i);
            if (!all && !entry_passes(e))
                continue;
            std::string_view key = field(e);
            if (key.size() > key_limit)
                key = key.substr(0, key_limit);
            block.table.find_or_add(hash_key(key), key, i).count++;
        }
        block.table.drop_index();
        for (const Row &row : block.table.rows()) {
            std::string_view key = block.table.key_of(row);
            block.share[share_of(row.hash)].push_back({row.hash, key.data(), row.length, row.first, row.count});
        }
    });

    // Each share adds up its keys block after block, in load order, so a
    // key's row is made from its first block. A key belongs to one share
    // only, so no table is written by two threads.
    std::vector<KeyTable> totals(SHARES);
    parallel_pass(size_t{0}, SHARES, [&](size_t s) {
        KeyTable &total = totals[s];
        for (const BlockItems &block : items) {
            const std::vector<Item> &list = block.share[s];
            for (size_t k = 0; k < list.size(); k++) {
                // The pools of the blocks were filled on other cores.
                if (k + 8 < list.size())
                    __builtin_prefetch(list[k + 8].text);
                const Item &item = list[k];
                total.find_or_add(item.hash, {item.text, item.length}, item.first).count += item.count;
            }
        }
    });

    Ranking ranking{{}, 0};
    std::vector<KeyCount> rows;
    for (const KeyTable &total : totals) {
        for (const Row &row : total.rows())
            rows.push_back({{}, row.count, row.first});
    }
    ranking.distinct = static_cast<int>(rows.size());
    size_t shown = std::min(rows.size(), static_cast<size_t>(TOP_COUNT));
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown), rows.end(), ranks_before);
    rows.resize(shown);
    for (KeyCount &row : rows) {
        std::string_view key = field(entry_at(row.first));
        row.key = key.size() > key_limit ? key.substr(0, key_limit) : key;
    }
    ranking.top = std::move(rows);
    return ranking;
}

std::string_view
ip_of(const Entry &e)
{
    return {e.ip_address(), e.ip_address_length()};
}

std::string_view
user_agent_of(const Entry &e)
{
    return {e.user_agent(), e.user_agent_length()};
}

}  // namespace

void
show_top_x_ips()
{
    Ranking ranking = rank_keys(ip_of, IP_KEY_LIMIT);
    printf("\nTOP %d IP-ADRESSEN\n", TOP_COUNT);
    puts("Rang | IP-Adresse       | Anzahl Anfragen");
    puts("-----|------------------|----------------");
    int rank = 1;
    for (const KeyCount &row : ranking.top)
        printf("%-4d | %-16s | %d\n", rank++, shown_text(row.key).c_str(), row.count);
    if (ranking.distinct == 0)
        puts("Keine IP-Adressen in den gefilterten Daten gefunden.");
    else
        printf("\nInsgesamt %d verschiedene IP-Adressen gefunden.\n", ranking.distinct);
}

void
show_top_user_agents()
{
    Ranking ranking = rank_keys(user_agent_of, USER_AGENT_KEY_LIMIT);
    printf("\nTOP %d USER AGENTS\n", TOP_COUNT);
    puts("Rang | User Agent                          | Anzahl Anfragen");
    puts("-----|--------------------------------------|----------------");
    int rank = 1;
    for (const KeyCount &row : ranking.top)
        printf("%-4d | %-34s | %d\n", rank++, shown_text(row.key).c_str(), row.count);
    if (ranking.distinct == 0)
        puts("Keine User Agents in den gefilterten Daten gefunden.");
    else
        printf("\nInsgesamt %d verschiedene User Agents gefunden.\n", ranking.distinct);
}
