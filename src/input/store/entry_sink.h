#ifndef INPUT_STORE_ENTRY_SINK_H
#define INPUT_STORE_ENTRY_SINK_H

#include <cstdint>

#include "input/store/entry_block.h"

// Where parsed entries go. The loader parses blocks of lines on many threads
// and hands each block over in reading order; what a sink does with a block
// decides whether the entries are kept (the store) or only looked at.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Called on any thread, for blocks in any order, before the block is
    // committed; it may only read shared state that stays unchanged during the
    // load.
    virtual void examine(EntryBlock &block) { (void)block; }
    // Called in reading order, one block at a time, after the entries were
    // counted (total_entries already includes them, from first_index on).
    // May throw std::bad_alloc, which ends the load with the expansion failure.
    virtual void commit(EntryBlock &block, int32_t first_index) = 0;
};

#endif  // INPUT_STORE_ENTRY_SINK_H
