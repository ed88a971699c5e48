#ifndef FILTER_FILTER_COUNT_SINK_H
#define FILTER_FILTER_COUNT_SINK_H

#include "input/store/entry_sink.h"

// Counts the entries that pass the filter set while they are loaded, without
// keeping them. The set is prepared when the sink is made and must not change
// during the load.
class FilterCountSink : public EntrySink {
public:
    FilterCountSink();
    void examine(EntryBlock &block) override;
    void commit(EntryBlock &block, int32_t first_index) override;
    int passing() const { return passing_; }

private:
    int passing_ = 0;
};

#endif  // FILTER_FILTER_COUNT_SINK_H
