#include "report/top_lists.h"

// Both lists count one text field of the passing entries. Every distinct
// key is counted: a hash map finds a key's row, and the rows stand in the
// order of first appearance, so a stable sort by count keeps that order
// among equal counts. One pass over the store and one sort of the distinct
// keys, whatever the number of clients.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <functional>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <vector>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/entry_store.h"
#include "input/terminal_text.h"

namespace {

constexpr int TOP_COUNT = 20;
constexpr size_t IP_KEY_LIMIT = 49;
constexpr size_t USER_AGENT_KEY_LIMIT = 255;

struct KeyCount {
    std::string_view key;
    int count;
    size_t first;  // the index of the key's first entry
};

// Finds a key's row by its hash: open addressing over a table kept at most
// half full, so a lookup touches one or two slots.
class RowIndex {
public:
    RowIndex() : slots_(1024) {}

    // The row of key, whose hash is given, adding it as a new row when it
    // is not there yet.
    size_t find_or_add(std::string_view key, size_t hash, std::vector<KeyCount> &rows)
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = slots_[i];
            if (slot.row == 0) {
                slot = {hash, rows.size() + 1};
                rows.push_back({key, 0, 0});
                if (2 * rows.size() > slots_.size())
                    grow();
                return rows.size() - 1;
            }
            if (slot.hash == hash && rows[slot.row - 1].key == key)
                return slot.row - 1;
        }
    }

private:
    struct Slot {
        size_t hash;
        size_t row;  // the row's index plus one; 0 for an empty slot
    };

    void grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{0, 0});
        size_t mask = slots_.size() - 1;
        for (const Slot &s : old) {
            if (s.row == 0)
                continue;
            size_t i = s.hash & mask;
            while (slots_[i].row != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
};

// The keys point into the store, which does not move during one list. The
// filter test and the hash of every entry's key need nothing but the entry,
// so they are worked out on all threads first. Then each thread counts the
// keys whose hash falls into its share, in load order, and the rows of all
// shares are put back into the order of first appearance.
std::vector<KeyCount>
count_keys(std::string_view (*field)(const Entry &), size_t key_limit)
{
    prepare_filters();
    bool all = filter_total() == 0;
    size_t n = static_cast<size_t>(total_entries);
    constexpr size_t NOT_PASSING = ~size_t{0};
    std::vector<size_t> hashes(n);
    auto key_of = [&](size_t i) {
        std::string_view key = field(entry_at(static_cast<int32_t>(i)));
        return key.size() > key_limit ? key.substr(0, key_limit) : key;
    };
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<size_t>(0, n, 4096),
                              [&](const oneapi::tbb::blocked_range<size_t> &range) {
                                  for (size_t i = range.begin(); i != range.end(); i++) {
                                      bool passes = all || entry_passes(entry_at(static_cast<int32_t>(i)));
                                      // A passing key never gets the marker.
                                      hashes[i] = passes ? std::hash<std::string_view>{}(key_of(i)) >> 1
                                                         : NOT_PASSING;
                                  }
                              });
    constexpr size_t SHARES = 16;
    std::vector<KeyCount> share_rows[SHARES];
    oneapi::tbb::parallel_for(size_t{0}, SHARES, [&](size_t share) {
        std::vector<KeyCount> &rows = share_rows[share];
        RowIndex index;
        for (size_t i = 0; i < n; i++) {
            size_t hash = hashes[i];
            if (hash == NOT_PASSING || hash % SHARES != share)
                continue;
            KeyCount &row = rows[index.find_or_add(key_of(i), hash, rows)];
            if (row.count++ == 0)
                row.first = i;
        }
    });
    std::vector<KeyCount> rows;
    for (const std::vector<KeyCount> &share : share_rows)
        rows.insert(rows.end(), share.begin(), share.end());
    std::sort(rows.begin(), rows.end(), [](const KeyCount &a, const KeyCount &b) { return a.first < b.first; });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const KeyCount &a, const KeyCount &b) { return a.count > b.count; });
    return rows;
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
    std::vector<KeyCount> rows = count_keys(ip_of, IP_KEY_LIMIT);
    printf("\nTOP %d IP-ADRESSEN\n", TOP_COUNT);
    puts("Rang | IP-Adresse       | Anzahl Anfragen");
    puts("-----|------------------|----------------");
    int shown = std::min(static_cast<int>(rows.size()), TOP_COUNT);
    for (int rank = 1; rank <= shown; rank++) {
        printf("%-4d | %-16s | %d\n", rank, shown_text(rows[rank - 1].key).c_str(), rows[rank - 1].count);
    }
    if (rows.empty())
        puts("Keine IP-Adressen in den gefilterten Daten gefunden.");
    else
        printf("\nInsgesamt %d verschiedene IP-Adressen gefunden.\n", static_cast<int>(rows.size()));
}

void
show_top_user_agents()
{
    std::vector<KeyCount> rows = count_keys(user_agent_of, USER_AGENT_KEY_LIMIT);
    printf("\nTOP %d USER AGENTS\n", TOP_COUNT);
    puts("Rang | User Agent                          | Anzahl Anfragen");
    puts("-----|--------------------------------------|----------------");
    int shown = std::min(static_cast<int>(rows.size()), TOP_COUNT);
    for (int rank = 1; rank <= shown; rank++) {
        printf("%-4d | %-34s | %d\n", rank, shown_text(rows[rank - 1].key).c_str(), rows[rank - 1].count);
    }
    if (rows.empty())
        puts("Keine User Agents in den gefilterten Daten gefunden.");
    else
        printf("\nInsgesamt %d verschiedene User Agents gefunden.\n", static_cast<int>(rows.size()));
}
