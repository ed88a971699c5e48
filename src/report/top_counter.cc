/*
 * Counts the keys of a stream in bounded room, in two ways. The ranking keeps a flat list of slots
 * that an add scans from the front, and sorts pointers to them on reading, so the slots stay where
 * they are. The distinct count keeps hashes, first in a small array and then in a set; whether the
 * set is empty tells which of the two holds them.
 */
#include "report/top_counter.h"

#include <algorithm>
#include <functional>

void
TopCounter::add(std::string_view key, int64_t count)
{
    for (Slot &s : slots_) {
        if (s.key == key) {
            s.count += count;
            return;
        }
    }
    if (slots_.size() < capacity_) {
        slots_.push_back({std::string(key), count, next_order_++});
        return;
    }
    if (slots_.empty())
        return;
    // The smallest counter, the youngest among equals, so that the keys
    // that came first keep their place in a tie.
    Slot *smallest = &slots_[0];
    for (Slot &s : slots_)
        if (s.count < smallest->count || (s.count == smallest->count && s.order > smallest->order))
            smallest = &s;
    // The old count stays: a smallest slot at 7 that takes a new key with count 2 shows 9.
    smallest->key.assign(key);
    smallest->count += count;
    smallest->order = next_order_++;
    evicted_ = true;
}

std::vector<std::pair<std::string, int64_t>>
TopCounter::top(size_t limit) const
{
    std::vector<const Slot *> order;
    for (const Slot &s : slots_)
        order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const Slot *a, const Slot *b) {
        return a->count != b->count ? a->count > b->count : a->order < b->order;
    });
    std::vector<std::pair<std::string, int64_t>> rows;
    for (size_t i = 0; i < order.size() && i < limit; i++)
        rows.emplace_back(order[i]->key, order[i]->count);
    return rows;
}

bool
DistinctCount::add(std::string_view key)
{
    return add_hash(std::hash<std::string_view>{}(key));
}

bool
DistinctCount::add_hash(uint64_t hash)
{
    if (seen_.empty()) {
        for (size_t i = 0; i < few_count_; i++)
            if (few_[i] == hash)
                return false;
        // Checked after the scan, so that a repeated key at the cap leaves the count exact.
        if (few_count_ >= cap_) {
            full_ = true;
            return false;
        }
        if (few_count_ < FEW) {
            few_[few_count_++] = hash;
            return true;
        }
        // Reached only with cap_ above FEW; from here on few_ is no longer read.
        seen_.insert(few_, few_ + FEW);
    } else if (seen_.count(hash) != 0) {
        return false;
    }
    if (seen_.size() >= cap_) {
        full_ = true;
        return false;
    }
    seen_.insert(hash);
    return true;
}
