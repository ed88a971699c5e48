#ifndef REPORT_TOP_COUNTER_H
#define REPORT_TOP_COUNTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// The most frequent keys of a stream in bounded memory (Metwally's
// Space-Saving): at most capacity counters; a new key, once all are taken,
// replaces the smallest and inherits its count as its possible error. The
// counts are exact as long as no more than capacity distinct keys came.
class TopCounter {
public:
    explicit TopCounter(size_t capacity) : capacity_(capacity) {}

    void add(std::string_view key, int64_t count = 1);

    // The first limit keys by count, highest first; ties in order of their
    // first appearance.
    std::vector<std::pair<std::string, int64_t>> top(size_t limit) const;

    // true while every key ever added still has its own exact counter.
    bool exact() const { return !evicted_; }

private:
    struct Slot {
        std::string key;
        int64_t count;
        uint64_t order;
    };
    size_t capacity_;
    std::vector<Slot> slots_;
    uint64_t next_order_ = 0;
    bool evicted_ = false;
};

// How many distinct keys came, counted exactly up to a cap; past it only
// "at least cap". Most counts stay at a few keys (the agents of one
// address, the variants of one path), which are kept in place: only a
// fifth key takes the count to a hash set.
class DistinctCount {
public:
    explicit DistinctCount(size_t cap) : cap_(cap) {}
    // true when the key was not seen before (as far as the count knows).
    bool add(std::string_view key);
    // The same for a key known by its hash only.
    bool add_hash(uint64_t hash);
    int64_t count() const { return static_cast<int64_t>(seen_.empty() ? few_count_ : seen_.size()); }
    bool exact() const { return !full_; }

private:
    static constexpr size_t FEW = 4;
    size_t cap_;
    uint64_t few_[FEW] = {};
    size_t few_count_ = 0;
    std::unordered_set<uint64_t> seen_;
    bool full_ = false;
};

#endif  // REPORT_TOP_COUNTER_H
