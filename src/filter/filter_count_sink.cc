#include "filter/filter_count_sink.h"

#include "filter/filter_eval.h"
#include "filter/filter_set.h"

FilterCountSink::FilterCountSink()
{
    prepare_filters();
}

void
FilterCountSink::examine(EntryBlock &block)
{
    // Each block is counted by the thread that parsed it; the prepared set
    // is only read.
    if (!any_filter_active()) {
        block.passing = static_cast<int32_t>(block.entries.size());
        return;
    }
    int32_t n = 0;
    for (const Entry &e : block.entries)
        n += entry_passes(e);
    block.passing = n;
}

void
FilterCountSink::commit(EntryBlock &block, int32_t first_index)
{
    (void)first_index;
    passing_ += block.passing;
}
