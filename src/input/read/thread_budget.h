#ifndef INPUT_READ_THREAD_BUDGET_H
#define INPUT_READ_THREAD_BUDGET_H

#include <cstddef>

// How many threads a load may use. A thread the system refuses (an address
// space or process limit) must never end the run: oneTBB ends the process
// when it cannot start a worker, so what oneTBB gets is tried first.
struct ThreadBudget {
    int threads;      // parsing threads, the calling one included; at least 1
    size_t decoders;  // gzip files decoded ahead on threads of their own
};

// Tries to start, all at once, the wanted - 1 workers with oneTBB's stack
// and then the decoders wanted, each with room for what it holds, and gives
// as many of each as started; with fewer than three threads no decoder.
ThreadBudget plan_threads(int wanted, size_t decoders_wanted);

// Limits oneTBB to threads for the rest of the process, replacing the
// previous limit. A limit is never lifted to an untried number, since lifting
// it starts the workers it held back.
void limit_pool_threads(int threads);

#endif  // INPUT_READ_THREAD_BUDGET_H
