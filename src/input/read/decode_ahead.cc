/*
 * Runs a GzipReader on a worker thread and passes its output through a bounded queue of chunks to
 * the caller of read. One mutex covers the queue, the cancel flag and the final result, and one
 * condition variable wakes both sides. The decoding itself runs outside the lock, so read can
 * empty the queue meanwhile.
 */
#include "input/read/decode_ahead.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t CHUNK = 1 << 18;
// 32 MiB ahead per file: enough for a gzip file to be decoded while the
// files before it are read, little beside the load itself.
constexpr size_t CHUNKS_AHEAD = 128;

}  // namespace

DecodeAhead::DecodeAhead(FILE *in) : in_(in), reader_(in)
{
    // Started last: the thread uses every member set up before it.
    worker_ = std::thread([this] { run(); });
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        cancelled_ = true;
    }
    changed_.notify_all();
    // A worker waiting on a full queue wakes at once; one busy decoding sees the flag after its
    // current chunk. The file must stay open until the join, as the worker reads from it.
    worker_.join();
    fclose(in_);
}

void
DecodeAhead::run()
{
    for (;;) {
        std::vector<char> chunk;
        size_t got = 0;
        bool no_memory = false;
        try {
            chunk.resize(CHUNK);
            got = reader_.read(chunk.data(), CHUNK);
            chunk.resize(got);
        } catch (const std::bad_alloc &) {
            no_memory = true;
        }
        off_t at = ftello(in_);
        // ftello gives -1 on a pipe, which is stored as 0.
        position_.store(at > 0 ? static_cast<uint64_t>(at) : 0, std::memory_order_relaxed);
        std::unique_lock<std::mutex> guard(lock_);
        if (no_memory || got == 0) {
            finished_ = true;
            out_of_memory_ = no_memory;
            // Copied under the lock, so result() and cut_off() need not touch reader_ while the
            // worker uses it.
            result_ = reader_.result();
            cut_off_ = reader_.cut_off();
            changed_.notify_all();
            return;
        }
        changed_.wait(guard, [this] { return cancelled_ || chunks_.size() < CHUNKS_AHEAD; });
        if (cancelled_)
            return;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

size_t
DecodeAhead::read(char *out, size_t capacity)
{
    size_t handed = 0;
    std::unique_lock<std::mutex> guard(lock_);
    while (handed < capacity) {
        changed_.wait(guard, [this] { return finished_ || !chunks_.empty(); });
        // Chunks decoded before memory ran out go out first; the exception waits for an empty
        // queue.
        if (chunks_.empty()) {
            if (out_of_memory_)
                throw std::bad_alloc();
            break;
        }
        std::vector<char> &front = chunks_.front();
        size_t n = front.size() - front_used_;
        if (n > capacity - handed)
            n = capacity - handed;
        memcpy(out + handed, front.data() + front_used_, n);
        handed += n;
        front_used_ += n;
        if (front_used_ == front.size()) {
            chunks_.pop_front();
            front_used_ = 0;
            changed_.notify_all();
        }
    }
    return handed;
}

int
DecodeAhead::result()
{
    std::lock_guard<std::mutex> guard(lock_);
    return result_;
}

bool
DecodeAhead::cut_off()
{
    std::lock_guard<std::mutex> guard(lock_);
    return cut_off_;
}
