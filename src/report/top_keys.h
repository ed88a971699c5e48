#ifndef REPORT_TOP_KEYS_H
#define REPORT_TOP_KEYS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How many tables may hold one text.
constexpr size_t HELD_TEXT_HOLDERS = 32;

// A text that tables hold. Each table marks its own byte, so that tables
// can be added to on threads of their own at the same time.
struct HeldText {
    std::unique_ptr<const std::string> text;
    uint8_t holders[HELD_TEXT_HOLDERS] = {};
    bool listed = false; // among the candidates of the running settle()
};

// The records of held texts. A text is made on the thread that parsed it and
// only handed over (a pointer moved); the records come from chunks of the
// pool's own, not from malloc, so that no thread frees into another one's
// arena while that one allocates. One thread at a time.
class TextPool
{
  public:
    TextPool() = default;
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;

    // A record of text, held by no table yet.
    HeldText *make(std::unique_ptr<const std::string> text);

    // Of the candidates (records made or let go of since the last call),
    // those no table holds any more are taken back; their texts are handed
    // out, to be freed where that costs the caller nothing.
    std::vector<std::unique_ptr<const std::string>> settle(const std::vector<HeldText *> &candidates);

  private:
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
class TopKeys
{
  public:
    struct Row {
        std::string_view key;
        int64_t count;
        int64_t error; // how far count may lie above the true count
        uint8_t marks; // the marks given with the key since it took its slot
    };

    // holder: the table's byte in HeldText::holders, its own among the
    // tables that share texts.
    TopKeys(size_t capacity, size_t holder);

    // Adds count to the key text, whose hash is given, with marks (any
    // bits the caller keeps with a key, joined). When the key takes a slot,
    // the table holds held, the record of the text, so that a text counted
    // by many tables is kept once. Reads and writes nothing another table
    // writes.
    void add(std::string_view text, uint64_t hash, int64_t count, uint8_t marks, HeldText *held);

    // The records the table let go of since the last call.
    std::vector<HeldText *> take_released();

    // At most limit rows, highest count first, ties by first appearance.
    std::vector<Row> top(size_t limit) const;

    // False once a key had to make room for another.
    bool exact() const
    {
        return exact_;
    }

  private:
    struct Slot {
        HeldText *held;
        std::string_view text;
        uint64_t hash;
        int64_t error;
        uint64_t since; // when the key took the slot
        uint8_t marks;
    };
    // The heap holds the counts itself, and the index only a part of each
    // hash, so that the work of an add stays in a few kilobytes per table.
    struct Counted {
        int64_t count;
        size_t slot;
    };
    struct Probe {
        uint32_t hash; // the low half of the key's hash
        uint32_t slot; // the slot's number plus one; 0 for none
    };

    size_t find(std::string_view text, uint64_t hash) const;
    void index_add(uint64_t hash, size_t slot);
    void index_remove(size_t slot);
    void place(size_t at, Counted c);
    void sift_down(size_t at);
    void sift_up(size_t at);

    size_t capacity_;
    size_t holder_;
    std::vector<HeldText *> released_;
    std::vector<Slot> slots_;
    // A min-heap by count: the least counted slot first.
    std::vector<Counted> heap_;
    std::vector<uint32_t> place_; // each slot's place in heap_
    // Open addressing by hash, at most half full.
    std::vector<Probe> index_;
    uint64_t arrivals_ = 0;
    bool exact_ = true;
};

#endif // REPORT_TOP_KEYS_H
