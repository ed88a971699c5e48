#ifndef INPUT_STORE_PARALLEL_PASS_H
#define INPUT_STORE_PARALLEL_PASS_H

// A parallel loop over the loaded store, with its fork and join told to the
// race check. oneTBB starts the tasks of a parallel_for and waits for them
// inside the library, where ThreadSanitizer cannot see (thread_handover.h),
// so every read of what the calling thread prepared, and every read of what a
// task wrote once the loop is over, would look like a race. Here the calling
// thread hands its work over before the loop, each task takes it over as it
// starts and hands its own work on as it ends, and the caller takes that over
// when the loop returns. The tasks learn nothing of each other this way: two
// tasks that write one place still show as a race.
//
// The keys and the slot are shared by every pass: only the thread that starts
// a pass hands over on the first key and takes over from the second, and the
// passes run one after the other, all on the thread that holds the store.
// How oneTBB hands its own task objects from thread to thread stays out of
// sight; the race check leaves those frames of the library alone by name
// (tests/tsan/suppressions.txt).

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "input/store/thread_handover.h"

namespace parallel_pass_detail {

inline const char forked = 0;
inline const char joined = 0;

// The tasks find the body through this slot, filled before the fork, not
// through a copy in each task: oneTBB copies a task on the thread that
// splits its range, and hands it to the thread that runs it out of sight
// of the race check.
template <typename Body>
struct Slot {
    static inline const Body *body = nullptr;
};

template <typename Body>
struct RangeTask {
    template <typename Range>
    void operator()(const Range &range) const
    {
        mark_taken_over(&forked);
        (*Slot<Body>::body)(range);
        mark_handed_over(&joined);
    }
};

template <typename Body, typename Range>
void
run_pass(const Range &range, const Body &body)
{
    Slot<Body>::body = &body;
    mark_handed_over(&forked);
    oneapi::tbb::parallel_for(range, RangeTask<Body>());
    mark_taken_over(&joined);
    Slot<Body>::body = nullptr;
}

}  // namespace parallel_pass_detail

// body(part) for parts that cover range, on all threads; returns when every
// call has returned.
template <typename Index, typename Body>
void
parallel_pass(const oneapi::tbb::blocked_range<Index> &range, const Body &body)
{
    parallel_pass_detail::run_pass(range, body);
}

// body(i) for each index from first to last - 1, on all threads; returns
// when every call has returned.
template <typename Index, typename Body>
void
parallel_pass(Index first, Index last, const Body &body)
{
    auto each = [&body](const oneapi::tbb::blocked_range<Index> &part) {
        for (Index i = part.begin(), end = part.end(); i != end; ++i)
            body(i);
    };
    parallel_pass(oneapi::tbb::blocked_range<Index>(first, last, 1), each);
}

#endif  // INPUT_STORE_PARALLEL_PASS_H
