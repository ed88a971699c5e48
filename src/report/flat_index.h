#ifndef REPORT_FLAT_INDEX_H
#define REPORT_FLAT_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds rows by key: open addressing over slots of a hash and a row number,
// kept at most half full, so a lookup mostly touches one slot and one row.
// The rows live with the caller; the index only numbers them.
class FlatIndex {
public:
    explicit FlatIndex(size_t slots = 64) : slots_(slots) {}

    // The number of the row whose key has this hash and passes is_key, or
    // add()'s new row when there is none.
    template <typename IsKey, typename Add>
    size_t find_or_add(uint64_t hash, IsKey is_key, Add add)
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = slots_[i];
            if (slot.row == 0) {
                size_t row = add();
                slot = {hash, row + 1};
                if (2 * ++used_ > slots_.size())
                    grow();
                return row;
            }
            if (slot.hash == hash && is_key(slot.row - 1))
                return slot.row - 1;
        }
    }

private:
    struct Slot {
        uint64_t hash;
        size_t row;  // the row's number plus one; 0 for an empty slot
    };

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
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
    size_t used_ = 0;
};

#endif  // REPORT_FLAT_INDEX_H
