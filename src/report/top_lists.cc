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
#include <unordered_map>
#include <vector>

#include "filter/filter_eval.h"
#include "input/entry_store.h"
#include "input/terminal_text.h"

namespace {

constexpr int TOP_COUNT = 20;
constexpr size_t IP_KEY_LIMIT = 49;
constexpr size_t USER_AGENT_KEY_LIMIT = 255;

struct KeyCount {
    std::string_view key;
    int count;
};

// The keys point into the store, which does not move during one list.
std::vector<KeyCount>
count_keys(std::string_view (*field)(const Entry &), size_t key_limit)
{
    std::vector<KeyCount> rows;
    std::unordered_map<std::string_view, size_t> row_of_key;
    prepare_filters();
    for (int i = 0; i < total_entries; i++) {
        const Entry &e = entry_at(i);
        if (!entry_passes(e))
            continue;
        std::string_view key = field(e);
        if (key.size() > key_limit)
            key = key.substr(0, key_limit);
        auto [it, is_new] = row_of_key.try_emplace(key, rows.size());
        if (is_new)
            rows.push_back({key, 1});
        else
            rows[it->second].count++;
    }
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
