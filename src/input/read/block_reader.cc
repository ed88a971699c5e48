#include "input/read/block_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/task_group.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "input/store/entry_store.h"
#include "input/read/gzip_reader.h"
#include "input/read/load_progress.h"
#include "input/store/terminal_text.h"
#include "input/read/log_loader.h"

namespace {

constexpr size_t DEFAULT_BLOCK_SIZE = 1 << 18;
size_t block_size = DEFAULT_BLOCK_SIZE;

}  // namespace

// Reads a file's bytes, plain or gzip-decoded.
class Source {
public:
    Source(FILE *f, bool is_gzip) : file_(f), gzip_(is_gzip ? new GzipReader(f) : nullptr) {}
    // A gzip file already being decoded ahead; it owns the file.
    explicit Source(std::unique_ptr<DecodeAhead> ahead) : file_(ahead->file()), ahead_(std::move(ahead)) {}
    ~Source()
    {
        if (ahead_)
            ahead_.reset();
        else
            fclose(file_);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    size_t read(char *out, size_t capacity)
    {
        if (ahead_)
            return ahead_->read(out, capacity);
        if (gzip_)
            return gzip_->read(out, capacity);
        size_t got = fread(out, 1, capacity, file_);
        if (got == 0 && ferror(file_))
            failed_ = true;
        return got;
    }
    bool failed() const { return failed_; }
    int gzip_result() const
    {
        if (ahead_)
            return ahead_->result();
        return gzip_ ? gzip_->result() : 0;
    }
    // The gzip data ended inside a member, after some of its text.
    bool cut_off()
    {
        if (ahead_)
            return ahead_->cut_off();
        return gzip_ && gzip_->cut_off();
    }
    // How far into the file (its raw bytes) reading has come.
    uint64_t position() const
    {
        if (ahead_)
            return ahead_->position();
        off_t at = ftello(file_);
        return at > 0 ? static_cast<uint64_t>(at) : 0;
    }
    uint64_t size() const
    {
        struct stat st;
        return fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }

private:
    FILE *file_;
    std::unique_ptr<GzipReader> gzip_;
    std::unique_ptr<DecodeAhead> ahead_;
    bool failed_ = false;
};

// The length of the whole lines at the start of data, up to its last line
// break.
static size_t
whole_lines(const char *data, size_t length)
{
    const void *last = data != nullptr && length > 0 ? memrchr(data, '\n', length) : nullptr;
    return last == nullptr ? 0 : static_cast<size_t>(static_cast<const char *>(last) - data) + 1;
}

enum OpenResult { OPENED, NOT_REGULAR, OPEN_FAILED };

// Opens path when it is a regular file, without ever waiting. A FIFO or a
// device is told apart by its name's status and not opened: even a brief
// open of a FIFO lets a writer waiting at its own open through, and closing
// it again leaves that writer without a reader, which kills it on its next
// write. Opened without blocking and looked at again, in case the name
// changed hands in between.
static OpenResult
open_regular_file(const char *path, const char *mode, FILE *&file)
{
    file = nullptr;
    struct stat named;
    if (stat(path, &named) == 0 && !S_ISREG(named.st_mode))
        return NOT_REGULAR;
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return OPEN_FAILED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return NOT_REGULAR;
    }
    // Left non-blocking: for a regular file that changes nothing.
    file = fdopen(fd, mode);
    if (file == nullptr) {
        close(fd);
        return OPEN_FAILED;
    }
    return OPENED;
}

Reader::Reader(std::vector<Step> steps, const std::atomic<bool> &stop,
               const std::atomic<const std::string *> &fatal_path, const std::atomic<uint64_t> &committed,
               size_t decoders)
    : steps_(std::move(steps)), out_of_memory_(new Batch), stop_(stop), fatal_path_(fatal_path),
      committed_(committed), decoders_(decoders)
{
}

Reader::~Reader() = default;

namespace {

// How many small batches may share a token.
constexpr size_t CHAIN_LENGTH = 64;

}  // namespace

Batch *
Reader::next()
{
    std::unique_ptr<Batch> first;
    Batch *last = nullptr;
    size_t count = 0;
    size_t bytes = 0;
    in_chain_ = false;
    deferred_ = false;
    while (!ended_) {
        Batch *b = nullptr;
        try {
            b = produce();
        } catch (const std::bad_alloc &) {
            // Told in its place, after every batch before it, as a store
            // that cannot grow is.
            ended_ = true;
            ahead_.clear();
            b = out_of_memory_.release();
            b->out_of_memory = true;
            b->is_gzip = is_gzip_;
            b->source_file = source_file_;
            b->path = path_;
            b->ends_file = source_ != nullptr;
            source_.reset();
        }
        if (b == nullptr)
            break;
        if (last == nullptr)
            first.reset(b);
        else
            last->more.reset(b);
        last = b;
        count++;
        bytes += b->length;
        // A file still being read fills the token with its blocks alone.
        if (source_ || count == CHAIN_LENGTH || bytes >= block_size)
            break;
        in_chain_ = true;
    }
    handed_out_ += count;
    return first.release();
}

Batch *
Reader::produce()
{
    if (stop_.load(std::memory_order_acquire)) {
        // What is decoded ahead is no longer anybody's.
        ahead_.clear();
        return source_ ? finish_after_stop() : nullptr;
    }
    if (source_)
        return next_block();
    while (step_ < steps_.size() && !stop_.load(std::memory_order_acquire)) {
        start_decoders();
        const Step &step = steps_[step_++];
        if (step.kind == STEP_TEXT) {
            Batch *b = new Batch;
            b->before = step.text;
            return b;
        }
        Batch *b = open_file(step);
        if (b != nullptr)
            return b;
        if (deferred_) {
            step_--;
            return nullptr;
        }
        if (ended_)
            break;
    }
    ahead_.clear();
    return nullptr;
}

void
Reader::start_decoders()
{
    // Each step is looked at once: a directory of many files costs no more
    // than walking it.
    if (scan_ < step_)
        scan_ = step_;
    while (decoders_ > 0 && ahead_.size() < decoders_ && scan_ < steps_.size()) {
        size_t k = scan_++;
        if (steps_[k].kind != STEP_GZIP)
            continue;
        FILE *f = nullptr;
        if (open_regular_file(steps_[k].text.c_str(), "rb", f) != OPENED)
            continue;
        try {
            ahead_[k] = std::make_unique<DecodeAhead>(f);
        } catch (const std::system_error &) {
            // No thread can be had: this file and the rest are decoded in
            // their turn, which prints the same.
            fclose(f);
            decoders_ = 0;
        }
    }
}

FILE *
Reader::open_in_turn(const Step &step, bool &stopped)
{
    stopped = false;
    const char *mode = step.kind == STEP_GZIP ? "rb" : "r";
    FILE *f = nullptr;
    if (open_regular_file(step.text.c_str(), mode, f) != NOT_REGULAR)
        return f;
    if (in_chain_) {
        // The batches before it are not handed out yet: it waits for a
        // token of its own.
        deferred_ = true;
        stopped = true;
        return nullptr;
    }
    // Such files are rare, so a glance every millisecond is enough; a
    // pipeline cancelled meanwhile commits nothing more.
    while (committed_.load(std::memory_order_acquire) < handed_out_) {
        if (oneapi::tbb::is_current_task_group_canceling()) {
            // The pipeline is given up: no later file is the run's to open.
            ended_ = true;
            stopped = true;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stop_.load(std::memory_order_acquire)) {
        stopped = true;
        return nullptr;
    }
    return fopen(step.text.c_str(), mode);
}

Batch *
Reader::open_file(const Step &step)
{
    bool is_gzip = step.kind == STEP_GZIP;
    size_t k = static_cast<size_t>(&step - steps_.data());
    std::unique_ptr<DecodeAhead> ahead;
    FILE *f = nullptr;
    auto found = ahead_.find(k);
    if (found != ahead_.end()) {
        ahead = std::move(found->second);
        ahead_.erase(found);
    } else {
        bool stopped = false;
        f = open_in_turn(step, stopped);
        if (stopped)
            return nullptr;
    }
    if (f == nullptr && !ahead) {
        Batch *b = new Batch;
        b->before = format_text("ERROR: Kann Datei '%s' nicht öffnen!\n", shown_text(step.text).c_str());
        return b;
    }
    std::unique_ptr<Batch> b(new Batch);
    if (ahead)
        source_.reset(new Source(std::move(ahead)));
    else
        source_.reset(new Source(f, is_gzip));
    source_file_ = store_source_file(step.text.c_str());
    path_ = &paths_.emplace_back(step.text);
    progress_file(path_, source_->size());
    is_gzip_ = is_gzip;
    formats_ = formats_for_file(step.text);
    carry_.clear();
    if (is_gzip)
        b->before = format_text("INFO: Dekomprimiere Datei: %s\n", shown_text(step.text).c_str());
    else
        b->before = format_text("INFO: Lade Datei: %s\n", shown_text(step.text).c_str());
    b->begins_file = true;
    b->is_gzip = is_gzip;
    b->formats = formats_;
    b->source_file = source_file_;
    b->path = path_;
    try {
        fill(*b);
    } catch (const std::bad_alloc &) {
        // The file's first line still comes before the failure.
        out_of_memory_->before = std::move(b->before);
        out_of_memory_->begins_file = true;
        throw;
    }
    return b.release();
}

Batch *
Reader::next_block()
{
    std::unique_ptr<Batch> b(new Batch);
    b->is_gzip = is_gzip_;
    b->formats = formats_;
    b->source_file = source_file_;
    b->path = path_;
    fill(*b);
    return b.release();
}

void
Reader::fill(Batch &b)
{
    size_t capacity = carry_.size() + block_size;
    bool at_end = false;
    // Blocks are allocated in whole block sizes, though only capacity bytes
    // are read: blocks of one size are what malloc learns to keep on its
    // heaps and hand out again, where blocks of ever other sizes would each
    // be mapped anew and have every page faulted in.
    size_t allocated = (capacity + block_size - 1) / block_size * block_size;
    // A block of the usual size that cannot be had means memory is
    // exhausted: that ends the run, as a store that cannot grow does.
    std::unique_ptr<char[]> data(new char[allocated]);
    memcpy(data.get(), carry_.data(), carry_.size());
    size_t length = carry_.size();
    carry_.clear();
    try {
        for (;;) {
            size_t got = source_->read(data.get() + length, capacity - length);
            length += got;
            if (got == 0) {
                at_end = true;
                break;
            }
            if (length < capacity)
                continue;
            // The block is full: it ends after its last line break, and a
            // line longer than a block makes the block grow until it ends.
            const char *last = static_cast<const char *>(memrchr(data.get(), '\n', length));
            if (last != nullptr) {
                size_t whole = static_cast<size_t>(last - data.get()) + 1;
                carry_.assign(data.get() + whole, length - whole);
                length = whole;
                break;
            }
            size_t grown = capacity * 2;
            std::unique_ptr<char[]> bigger(new char[grown]);
            memcpy(bigger.get(), data.get(), length);
            data = std::move(bigger);
            capacity = grown;
        }
    } catch (const std::bad_alloc &) {
        // A line too large for the memory that is left: the whole lines
        // before it are loaded, the rest of the file is not.
        length = whole_lines(data.get(), length);
        carry_.clear();
        b.read_failed = true;
        at_end = true;
    }
    if (source_->failed()) {
        b.read_failed = true;
        // The failed read broke off a line: the piece of it is no line
        // of the log, and is dropped with the rest of the file.
        length = whole_lines(data.get(), length);
    }
    // A gzip member that broke off cut its last line: the piece of it is no
    // line of the log.
    if (at_end && source_->cut_off())
        length = whole_lines(data.get(), length);
    progress_read(source_->position());
    if (at_end && length < capacity / 8) {
        // The last block of a file, and a small one: small files travel many
        // to a token, so each keeps only what it holds.
        std::unique_ptr<char[]> fitted(length > 0 ? new (std::nothrow) char[length] : nullptr);
        if (fitted)
            memcpy(fitted.get(), data.get(), length);
        if (fitted || length == 0)
            data = std::move(fitted);
    }
    b.data = std::move(data);
    b.length = length;
    if (at_end)
        end_file(b);
}

void
Reader::end_file(Batch &b)
{
    b.ends_file = true;
    b.gzip_result = source_->gzip_result();
    source_.reset();
}

Batch *
Reader::finish_after_stop()
{
    Batch *b = new Batch;
    b->is_gzip = is_gzip_;
    b->source_file = source_file_;
    b->path = path_;
    if (is_gzip_ && path_ == fatal_path_.load(std::memory_order_acquire)) {
        std::unique_ptr<char[]> scratch(new char[DEFAULT_BLOCK_SIZE]);
        while (source_->read(scratch.get(), DEFAULT_BLOCK_SIZE) != 0) {
        }
    }
    end_file(*b);
    return b;
}

void
set_load_block_size(size_t bytes)
{
    block_size = bytes == 0 ? DEFAULT_BLOCK_SIZE : bytes;
}
