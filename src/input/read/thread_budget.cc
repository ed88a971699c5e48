#include "input/read/thread_budget.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Beside its stack a worker holds blocks in flight, the entries parsed from
// them and oneTBB's own bookkeeping; a decoder holds what it has decoded
// ahead (32 MiB) and its buffers.
constexpr size_t WORKER_ROOM = size_t{4} << 20;
constexpr size_t DECODER_ROOM = size_t{34} << 20;

// The threads of a trial start: each reserves its room and waits until all
// have started, so that together they need what the load's threads will.
struct Trial {
    std::mutex lock;
    std::condition_variable changed;
    size_t ready = 0;
    size_t without_room = 0;
    bool release = false;
};

struct TrialThread {
    Trial *trial;
    size_t room;
    pid_t task = 0;  // the thread's id in the kernel
};

void *
hold_room(void *arg)
{
    auto *t = static_cast<TrialThread *>(arg);
    // Address space only: nothing is touched, so nothing is committed.
    void *room = mmap(nullptr, t->room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    std::unique_lock<std::mutex> guard(t->trial->lock);
    t->task = gettid();
    if (room == MAP_FAILED)
        t->trial->without_room++;
    t->trial->ready++;
    t->trial->changed.notify_all();
    t->trial->changed.wait(guard, [t] { return t->trial->release; });
    guard.unlock();
    if (room != MAP_FAILED)
        munmap(room, t->room);
    return nullptr;
}

// Whether the system still counts the thread against the process limit.
bool
still_counted(pid_t task)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(task));
    return access(path, F_OK) == 0;
}

size_t
default_stack_size()
{
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

// Starts the threads of each group in turn (a stack size and a room each),
// all alive at once, and returns how many of each could have their room.
std::vector<size_t>
try_threads(const std::vector<size_t> &counts, const std::vector<size_t> &stacks, const std::vector<size_t> &rooms)
{
    Trial trial;
    std::vector<pthread_t> started;
    std::vector<TrialThread> args;
    size_t total = 0;
    for (size_t n : counts)
        total += n;
    args.reserve(total);
    std::vector<size_t> got(counts.size(), 0);
    bool refused = false;
    for (size_t g = 0; g < counts.size() && !refused; g++) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            break;
        if (stacks[g] != 0)
            pthread_attr_setstacksize(&attr, stacks[g]);
        for (size_t i = 0; i < counts[g]; i++) {
            args.push_back({&trial, rooms[g]});
            pthread_t id;
            if (pthread_create(&id, &attr, hold_room, &args.back()) != 0) {
                refused = true;
                break;
            }
            started.push_back(id);
            std::unique_lock<std::mutex> guard(trial.lock);
            trial.changed.wait(guard, [&] { return trial.ready == started.size(); });
            if (trial.without_room != 0) {
                refused = true;
                break;
            }
            got[g]++;
        }
        pthread_attr_destroy(&attr);
    }
    {
        std::lock_guard<std::mutex> guard(trial.lock);
        trial.release = true;
    }
    trial.changed.notify_all();
    for (pthread_t id : started)
        pthread_join(id, nullptr);
    // Where the system drew the line, one thread is left to spare: a thread
    // that starts later (a runtime's own helper) must not take the last
    // place from a worker.
    if (refused) {
        for (size_t g = counts.size(); g-- > 0;) {
            if (got[g] > 0) {
                got[g]--;
                break;
            }
        }
    }
    // A joined thread is still counted against the process limit for a
    // moment after it ended; the workers started next must not meet it.
    if (access("/proc/self/task", F_OK) == 0) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (size_t i = 0; i < started.size(); i++) {
            while (args[i].task != 0 && still_counted(args[i].task) && std::chrono::steady_clock::now() < give_up)
                sched_yield();
        }
    }
    return got;
}

// How much address space the process may still map; SIZE_MAX without a
// limit.
size_t
address_space_left()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    size_t pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        if (fscanf(f, "%zu", &pages) != 1)
            pages = 0;
        fclose(f);
    }
    size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? static_cast<size_t>(limit.rlim_cur) - used : 0;
}

}  // namespace

ThreadBudget
plan_threads(int wanted, size_t decoders_wanted)
{
    if (wanted <= 1)
        return {1, 0};
    size_t workers = static_cast<size_t>(wanted - 1);
    size_t decoders = wanted > 2 ? decoders_wanted : 0;
    size_t tbb_stack = oneapi::tbb::global_control::active_value(oneapi::tbb::global_control::thread_stack_size);
    size_t decoder_stack = default_stack_size();
    // Under an address-space limit the threads are a way to be faster, never
    // a reason to run out of memory: they may take a quarter of what is left,
    // and the load itself keeps the rest, as it has with one thread.
    size_t left = address_space_left();
    if (left != SIZE_MAX) {
        size_t budget = left / 4;
        size_t worker_cost = tbb_stack + WORKER_ROOM;
        size_t decoder_cost = decoder_stack + DECODER_ROOM;
        if (workers > budget / worker_cost)
            workers = budget / worker_cost;
        budget -= workers * worker_cost;
        if (decoders > budget / decoder_cost)
            decoders = budget / decoder_cost;
    }
    std::vector<size_t> got =
        try_threads({workers, decoders}, {tbb_stack, decoder_stack}, {WORKER_ROOM, DECODER_ROOM});
    int threads = 1 + static_cast<int>(got[0]);
    return {threads, threads > 2 ? got[1] : 0};
}

void
limit_pool_threads(int threads)
{
    // Kept to the end of the process: at its end the limit would lift.
    static oneapi::tbb::global_control *limit = nullptr;
    auto *next = new oneapi::tbb::global_control(oneapi::tbb::global_control::max_allowed_parallelism,
                                                 static_cast<size_t>(threads));
    delete limit;
    limit = next;
}
