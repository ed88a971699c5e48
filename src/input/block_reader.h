#ifndef INPUT_BLOCK_READER_H
#define INPUT_BLOCK_READER_H

// The first stage of the load: the files in listing order, each cut into
// blocks of whole lines for the parsing threads.

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input/decode_ahead.h"
#include "input/entry_block.h"
#include "input/line_parser.h"
#include "input/log_format.h"

std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The line formats a file is read with (the chooser's answer); null for the
// built-in one.
std::shared_ptr<const FormatList> formats_for_file(const std::string &path);

// ---- what the directory scan decided, in listing order ----

enum StepKind { STEP_TEXT, STEP_PLAIN, STEP_GZIP };

struct Step {
    StepKind kind;
    std::string text;  // the message, or the path to read
};

// ---- one token of the pipeline ----

struct Batch {
    std::string before;  // printed before the entries
    const char *source_file = nullptr;
    const std::string *path = nullptr;  // the whole path, also the file's identity
    bool is_gzip = false;
    std::shared_ptr<const FormatList> formats;  // null: the built-in format
    bool begins_file = false;
    bool ends_file = false;
    bool read_failed = false;  // the file could not be read to its end
    int gzip_result = 0;
    std::unique_ptr<char[]> data;
    size_t length = 0;

    // Filled by the parsing stage.
    EntryBlock block;
    int rule_hits = 0;
    ParseResult error = PARSE_OK;
    size_t error_offset = 0;
    size_t error_length = 0;
    std::string mismatch;  // the message of a line no format matched
};

// Reads a file's bytes, plain or gzip-decoded.
class Source;

// The reader stage: walks the steps and cuts each file into blocks of whole
// lines. Runs on one thread at a time.
class Reader {
public:
    // decoders: how many gzip files may be decoded ahead at once.
    Reader(std::vector<Step> steps, const std::atomic<bool> &stop, size_t decoders);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next batch, or null when everything is read.
    Batch *next();

private:
    // Starts decoding the next gzip files ahead, up to decoders_ at a time;
    // a file that cannot be opened is told when its turn comes.
    void start_decoders();

    Batch *open_file(const Step &step);

    Batch *next_block();

    // Reads the next block of whole lines into b; at the end of the file
    // marks it as the file's last and closes the file.
    void fill(Batch &b);

    void end_file(Batch &b);

    // After a fatal line the run ends; a gzip file is still decoded to its
    // end, because its warning about damaged data comes first.
    Batch *finish_after_stop();

    std::vector<Step> steps_;
    size_t step_ = 0;
    const std::atomic<bool> &stop_;
    size_t decoders_;
    std::map<size_t, std::unique_ptr<DecodeAhead>> ahead_;
    std::unique_ptr<Source> source_;
    const char *source_file_ = nullptr;
    std::deque<std::string> paths_;
    const std::string *path_ = nullptr;
    bool is_gzip_ = false;
    std::shared_ptr<const FormatList> formats_;
    std::string carry_;
};

#endif  // INPUT_BLOCK_READER_H
