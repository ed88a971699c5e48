#include "process_exit.h"

// The handler may run on any thread, so the names it reads are published
// through lock-free atomics, and it calls only async-signal-safe functions.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Room for the names of the files that exist at one time.
constexpr int SLOT_COUNT = 4;

struct Slot {
    char path[4096];
    // 1 while path names a file to remove. Set after path is written; read
    // by the signal handler, which only reads.
    std::atomic<int> live{0};
    bool claimed = false;  // one thread only
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");

Slot slots[SLOT_COUNT];

// While the ending signals are held, a signal is noted here and acted on
// once they are released.
std::atomic<int> holding{0};
std::atomic<int> deferred_signal{0};

// The asynchronous signals whose default action ends the process. The
// synchronous faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) stay with the
// sanitizers' handlers and the core dump.
const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                              SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr size_t ENDING_COUNT = std::size(ENDING_SIGNALS);

struct sigaction previous_actions[ENDING_COUNT];
bool handler_installed[ENDING_COUNT];
int claimed_count = 0;

void
remove_recorded_files()
{
    for (Slot &slot : slots)
        if (slot.live.load(std::memory_order_acquire))
            unlink(slot.path);
}

// The flags stay set: the process is about to end, and a signal that comes
// while the handler runs on another thread must still find the names.
extern "C" void
end_by_signal(int sig)
{
    if (holding.load()) {
        deferred_signal.store(sig);
        return;
    }
    remove_recorded_files();
    struct sigaction fallback;
    memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    // Blocked while the handler runs, so it ends the process on the return.
    raise(sig);
}

void
ending_set(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : ENDING_SIGNALS)
        sigaddset(set, sig);
}

void
install_handlers()
{
    if (claimed_count++ > 0)
        return;
    static bool registered = false;
    if (!registered) {
        atexit(remove_recorded_files);
        registered = true;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = end_by_signal;
    ending_set(&action.sa_mask);
    // No SA_RESTART: a wait for input must end, so that a sanitizer's
    // runtime, which runs the handler once a call returns, runs it at all.
    action.sa_flags = 0;
    for (size_t i = 0; i < ENDING_COUNT; i++) {
        handler_installed[i] = false;
        if (sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]) != 0)
            continue;
        bool by_default = (previous_actions[i].sa_flags & SA_SIGINFO) == 0 && previous_actions[i].sa_handler == SIG_DFL;
        if (by_default && sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0)
            handler_installed[i] = true;
    }
}

void
restore_handlers()
{
    if (--claimed_count > 0)
        return;
    for (size_t i = 0; i < ENDING_COUNT; i++)
        if (handler_installed[i])
            sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
}

}  // namespace

int
claim_removal_record()
{
    for (int i = 0; i < SLOT_COUNT; i++) {
        if (!slots[i].claimed) {
            slots[i].claimed = true;
            install_handlers();
            return i;
        }
    }
    return -1;
}

void
release_removal_record(int record)
{
    slots[record].claimed = false;
    restore_handlers();
}

int
make_recorded_file(int record, const std::string &pattern)
{
    Slot &slot = slots[record];
    if (pattern.size() >= sizeof slot.path)
        return -1;
    sigset_t ending;
    sigset_t old;
    ending_set(&ending);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    memcpy(slot.path, pattern.c_str(), pattern.size() + 1);
    int fd = mkostemp(slot.path, O_CLOEXEC);
    if (fd >= 0)
        slot.live.store(1, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return fd;
}

const char *
recorded_path(int record)
{
    return slots[record].path;
}

void
remove_recorded_file(int record)
{
    Slot &slot = slots[record];
    if (slot.live.load() == 0)
        return;
    unlink(slot.path);
    slot.live.store(0);
}

void
forget_recorded_file(int record)
{
    slots[record].live.store(0);
}

void
hold_ending_signals()
{
    holding.store(1);
}

void
release_ending_signals()
{
    holding.store(0);
    int sig = deferred_signal.exchange(0);
    if (sig != 0)
        end_by_signal(sig);
}
