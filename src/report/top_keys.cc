// A count only ever grows, so a slot only ever moves down the heap: an add
// costs a lookup and at most log2(capacity) swaps, and the slot a new key
// takes over is always at the heap's top.
#include "report/top_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

HeldText *
TextPool::make(std::unique_ptr<const std::string> text)
{
    if (free_.empty()) {
        constexpr size_t CHUNK = 1024;
        // Each chunk is an array of its own, so growing chunks_ leaves the addresses of records
        // already handed out valid.
        chunks_.push_back(std::make_unique<HeldText[]>(CHUNK));
        for (size_t i = CHUNK; i-- > 0;)
            free_.push_back(&chunks_.back()[i]);
    }
    HeldText *held = free_.back();
    free_.pop_back();
    held->text = std::move(text);
    return held;
}

std::vector<std::unique_ptr<const std::string>>
TextPool::settle(const std::vector<HeldText *> &candidates)
{
    static const uint8_t none[HELD_TEXT_HOLDERS] = {};
    std::vector<std::unique_ptr<const std::string>> gone;
    for (HeldText *held : candidates) {
        // A record let go of by two tables is listed twice.
        if (held->listed)
            continue;
        held->listed = true;
        if (memcmp(held->holders, none, sizeof none) == 0) {
            // The record's text is null until make fills it again. A free record must not come
            // back as a candidate, or free_ would hold it twice and make would give it to two
            // texts.
            gone.push_back(std::move(held->text));
            free_.push_back(held);
        }
    }
    // Cleared only after the whole list, since a duplicate may stand anywhere in it.
    for (HeldText *held : candidates)
        held->listed = false;
    return gone;
}

TopKeys::TopKeys(size_t capacity, size_t holder) : capacity_(std::max<size_t>(capacity, 1)), holder_(holder)
{
    slots_.reserve(capacity_);
    heap_.reserve(capacity_);
    place_.reserve(capacity_);
    // A power of two, so that the mask can wrap a probe: capacity 5 gives 16 entries. The empty
    // half is what ends the search for a missing key.
    size_t size = 4;
    while (size < 2 * capacity_)
        size *= 2;
    index_.assign(size, Probe{0, 0});
}

std::vector<HeldText *>
TopKeys::take_released()
{
    std::vector<HeldText *> released;
    released.swap(released_);
    return released;
}

size_t
TopKeys::find(std::string_view text, uint64_t hash) const
{
    size_t mask = index_.size() - 1;
    auto low = static_cast<uint32_t>(hash);
    for (size_t i = hash & mask; index_[i].slot != 0; i = (i + 1) & mask) {
        const Probe &p = index_[i];
        // A differing low half is settled without reading the slot; the full hash and the text
        // decide the rest.
        if (p.hash == low && slots_[p.slot - 1].hash == hash && slots_[p.slot - 1].text == text)
            return p.slot - 1;
    }
    return SIZE_MAX;
}

void
TopKeys::index_add(uint64_t hash, size_t slot)
{
    size_t mask = index_.size() - 1;
    size_t i = hash & mask;
    while (index_[i].slot != 0)
        i = (i + 1) & mask;
    index_[i] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(slot + 1)};
}

// Must run while the slot still has its old hash, where the search starts. The slot has to be in
// the index, or the first loop finds no end.
void
TopKeys::index_remove(size_t slot)
{
    size_t mask = index_.size() - 1;
    size_t i = slots_[slot].hash & mask;
    while (index_[i].slot != slot + 1)
        i = (i + 1) & mask;
    // Linear probing without tombstones: pull back every later entry of the
    // run that the hole would cut off from its home. The home is found from
    // the low half of the hash, which holds the bits the mask takes.
    for (size_t j = (i + 1) & mask; index_[j].slot != 0; j = (j + 1) & mask) {
        size_t home = index_[j].hash & mask;
        // An entry stays if its home lies after the hole and no later than j, counted around the
        // end. With 8 entries, the hole at 6 and j at 1, home 7 stays, but home 5 moves to 6 and
        // leaves the hole at 1.
        bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!reachable) {
            index_[i] = index_[j];
            i = j;
        }
    }
    index_[i] = {0, 0};
}

void
TopKeys::place(size_t at, Counted c)
{
    heap_[at] = c;
    place_[c.slot] = static_cast<uint32_t>(at);
}

void
TopKeys::sift_down(size_t at)
{
    size_t n = heap_.size();
    Counted moving = heap_[at];
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= n)
            break;
        if (child + 1 < n && heap_[child + 1].count < heap_[child].count)
            child++;
        if (heap_[child].count >= moving.count)
            break;
        place(at, heap_[child]);
        at = child;
    }
    place(at, moving);
}

void
TopKeys::sift_up(size_t at)
{
    Counted moving = heap_[at];
    while (at > 0) {
        size_t parent = (at - 1) / 2;
        if (heap_[parent].count <= moving.count)
            break;
        place(at, heap_[parent]);
        at = parent;
    }
    place(at, moving);
}

void
TopKeys::add(std::string_view text, uint64_t hash, int64_t count, uint8_t marks, HeldText *held)
{
    size_t found = find(text, hash);
    if (found != SIZE_MAX) {
        // A key already counted keeps its first record, and held is left unmarked. The entry is
        // only sifted down, so count must not be negative.
        slots_[found].marks |= marks;
        size_t at = place_[found];
        heap_[at].count += count;
        sift_down(at);
        return;
    }
    if (slots_.size() < capacity_) {
        size_t number = slots_.size();
        held->holders[holder_] = 1;
        // The slot keeps the view, not a copy, so the characters must live as long as the key
        // holds the slot.
        slots_.push_back({held, text, hash, 0, arrivals_++, marks});
        heap_.push_back({count, number});
        place_.push_back(static_cast<uint32_t>(heap_.size() - 1));
        index_add(hash, number);
        // A new count may be lower than its parent's, so here the entry has to rise.
        sift_up(heap_.size() - 1);
        return;
    }
    // The least counted key makes room: the new one starts from its count.
    exact_ = false;
    size_t number = heap_[0].slot;
    index_remove(number);
    Slot &slot = slots_[number];
    slot.held->holders[holder_] = 0;
    released_.push_back(slot.held);
    held->holders[holder_] = 1;
    slot.held = held;
    slot.text = text;
    slot.hash = hash;
    // Read before the new count is added: a least count of 7 and an add of 2 give count 9, error
    // 7.
    slot.error = heap_[0].count;
    slot.since = arrivals_++;
    slot.marks = marks;
    heap_[0].count += count;
    index_add(hash, number);
    sift_down(0);
}

std::vector<TopKeys::Row>
TopKeys::top(size_t limit) const
{
    // Sorted as a copy, since place_ refers to the heap's own order. A key that lost its slot and
    // came back ranks in a tie by its return.
    std::vector<Counted> order = heap_;
    std::sort(order.begin(), order.end(), [&](const Counted &a, const Counted &b) {
        return a.count != b.count ? a.count > b.count : slots_[a.slot].since < slots_[b.slot].since;
    });
    std::vector<Row> rows;
    for (size_t i = 0; i < order.size() && i < limit; i++)
        rows.push_back({slots_[order[i].slot].text, order[i].count, slots_[order[i].slot].error,
                        slots_[order[i].slot].marks});
    return rows;
}
