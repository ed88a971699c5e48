#ifndef INPUT_READ_DECODE_AHEAD_H
#define INPUT_READ_DECODE_AHEAD_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "input/read/gzip_reader.h"

// Decodes one gzip file on a thread of its own, a few blocks ahead of its
// reader: a gzip stream can only be decoded in order, so a directory's .gz
// files are decoded side by side while the files before them are read. What
// is held ahead is bounded, so memory does not grow with the file.
class DecodeAhead {
public:
    // Takes over the open file and starts decoding it.
    explicit DecodeAhead(FILE *in);
    // Stops the decoding, waits for its thread and closes the file.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead &) = delete;
    DecodeAhead &operator=(const DecodeAhead &) = delete;

    // Hands out up to capacity decoded bytes, waiting for them if need be;
    // 0 once the data have ended. Throws std::bad_alloc when the decoding ran
    // out of memory.
    size_t read(char *out, size_t capacity);

    // The GzipReader result and cut_off, once read has returned 0.
    int result();
    bool cut_off();

    // How many bytes of the file the decoding has read.
    uint64_t position() const { return position_.load(std::memory_order_relaxed); }

    FILE *file() const { return in_; }

private:
    void run();

    FILE *in_;
    GzipReader reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> chunks_;
    size_t front_used_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    bool out_of_memory_ = false;
    int result_ = 0;
    bool cut_off_ = false;
    std::atomic<uint64_t> position_{0};
    std::thread worker_;
};

#endif  // INPUT_READ_DECODE_AHEAD_H
