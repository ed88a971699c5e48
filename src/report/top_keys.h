#ifndef REPORT_TOP_KEYS_H
#define REPORT_TOP_KEYS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A text that tables hold, counted by the one thread that adds to them.
struct HeldText {
    std::unique_ptr<const std::string> text;
    size_t holders = 0;
    bool unheld = false;  // listed to be looked at by the next settle()
};

// The texts the tables of one thread hold. A text is made on the thread
// that parsed it and only handed over (a pointer moved) when a table first
// holds it, and its holders are counted here, in memory of the adding
// thread: the adding thread reads nothing the other threads wrote beyond
// the key's own record, which it reads anyway.
class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;
    ~TextPool();

    // The held form of a text: held, when it is held already, else a new
    // one that takes source over.
    HeldText *hold(HeldText *&held, std::unique_ptr<const std::string> &source);
    void release(HeldText *held);

    // Ends a round of adds: the texts no table holds any more are handed
    // out (to be freed where that costs the adding thread nothing), and
    // every held pointer given out for them is void.
    std::vector<std::unique_ptr<const std::string>> settle();

private:
    std::vector<HeldText *> unheld_;
    // The records come from chunks of the pool's own, not from malloc: the
    // adding thread need not be the same from one round to the next, and a
    // free into another thread's arena waits for that thread's allocations.
    std::vector<std::unique_ptr<HeldText[]>> chunks_;
    std::vector<HeldText *> free_;
};

// The most frequent keys of a stream in fixed room: the Space-Saving count
// (Metwally, Agrawal, El Abbadi, 2005) over at most capacity keys. While
// the distinct keys fit, every count is exact and ties rank in order of
// first appearance, as a full table would give them. Past that, a new key
// takes the place of the least counted one and starts from its count: a
// count then is at most error above the key's true one, and every key that
// makes up more than 1/capacity of the stream is still held.
class TopKeys {
public:
    struct Row {
        std::string_view key;
        int64_t count;
        int64_t error;  // how far count may lie above the true count
        uint8_t marks;  // the marks given with the key since it took its slot
    };

    TopKeys(size_t capacity, TextPool &pool);
    TopKeys(TopKeys &&) = default;
    TopKeys(const TopKeys &) = delete;
    TopKeys &operator=(const TopKeys &) = delete;
    // Lets go of the texts; the pool must outlive the table.
    ~TopKeys();

    // Adds count to the key text, whose hash is given, with marks (any
    // bits the caller keeps with a key, joined). When the key takes a slot,
    // it holds the text through pool.hold(held, source), so that a text
    // counted by many tables is kept once.
    void add(std::string_view text, uint64_t hash, int64_t count, uint8_t marks, HeldText *&held,
             std::unique_ptr<const std::string> &source);

    // At most limit rows, highest count first, ties by first appearance.
    std::vector<Row> top(size_t limit) const;

    // False once a key had to make room for another.
    bool exact() const { return exact_; }

private:
    struct Slot {
        HeldText *held;
        std::string_view text;
        uint64_t hash;
        int64_t error;
        uint64_t since;  // when the key took the slot
        uint8_t marks;
    };
    // The heap holds the counts itself, and the index only a part of each
    // hash, so that the work of an add stays in a few kilobytes per table.
    struct Counted {
        int64_t count;
        size_t slot;
    };
    struct Probe {
        uint32_t hash;  // the low half of the key's hash
        uint32_t slot;  // the slot's number plus one; 0 for none
    };

    size_t find(std::string_view text, uint64_t hash) const;
    void index_add(uint64_t hash, size_t slot);
    void index_remove(size_t slot);
    void place(size_t at, Counted c);
    void sift_down(size_t at);
    void sift_up(size_t at);

    size_t capacity_;
    TextPool *pool_;
    std::vector<Slot> slots_;
    // A min-heap by count: the least counted slot first.
    std::vector<Counted> heap_;
    std::vector<uint32_t> place_;  // each slot's place in heap_
    // Open addressing by hash, at most half full.
    std::vector<Probe> index_;
    uint64_t arrivals_ = 0;
    bool exact_ = true;
};

#endif  // REPORT_TOP_KEYS_H
