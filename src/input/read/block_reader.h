#ifndef INPUT_READ_BLOCK_READER_H
#define INPUT_READ_BLOCK_READER_H

// The first stage of the load: the files in listing order, each cut into
// blocks of whole lines for the parsing threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/read/decode_ahead.h"
#include "input/store/entry_block.h"
#include "input/format/line_parser.h"
#include "input/format/log_format.h"
#include "plain_text.h"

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
    bool out_of_memory = false;  // memory ran out reading or parsing it
    int gzip_result = 0;
    std::unique_ptr<char[]> data;
    size_t length = 0;

    // Filled by the parsing stage.
    EntryBlock block;
    int rule_hits = 0;
    ParseResult error = PARSE_OK;
    bool mismatched = false;  // no format of the file matched the refused line
    size_t error_offset = 0;
    size_t error_length = 0;
    size_t error_line = 0;  // the refused line's index among the batch's lines
    size_t lines = 0;       // the lines looked at, a refused one with them
    // With --skip-malformed: how many lines were skipped, and the first
    // few of them with their index among the batch's lines.
    int skipped = 0;
    std::vector<std::pair<size_t, std::string>> first_skipped;
    const char *json_refusal = nullptr;  // why a JSON log's line was refused

    // The batches that follow in the same token, in reading order: small
    // files travel together, so that a directory of many costs no more than
    // one of a few.
    std::unique_ptr<Batch> more;
};

// Reads a file's bytes, plain or gzip-decoded.
class Source;

// The reader stage: walks the steps and cuts each file into blocks of whole
// lines. Runs on one thread at a time.
class Reader {
public:
    // decoders: how many gzip files may be decoded ahead at once. fatal_path
    // names the file that held the fatal line once stop is set; committed
    // counts the batches the committer has taken.
    Reader(std::vector<Step> steps, const std::atomic<bool> &stop,
           const std::atomic<const std::string *> &fatal_path, const std::atomic<uint64_t> &committed,
           size_t decoders);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next batch, with those that follow it in the same token, or null
    // when everything is read. When memory runs out, the last batch says so
    // and ends the file, and nothing follows it.
    Batch *next();

private:
    // One batch, or null at the end or when a file that may block must wait
    // for a token of its own (deferred_ is then set).
    Batch *produce();

    // Starts decoding the next gzip files ahead, up to decoders_ at a time;
    // a file that cannot be opened ahead is opened when its turn comes.
    void start_decoders();

    // Opens a file in its turn. Anything but a regular file (a FIFO, a
    // device) may block in its open, so it is opened only once every batch
    // before it is committed and the run still goes on, as one reader
    // going line by line would. Null when it cannot be opened, and when the
    // run ended meanwhile (stopped is then set).
    FILE *open_in_turn(const Step &step, bool &stopped);

    Batch *open_file(const Step &step);

    Batch *next_block();

    // Reads the next block of whole lines into b; at the end of the file
    // marks it as the file's last and closes the file.
    void fill(Batch &b);

    void end_file(Batch &b);

    // After a fatal line the run ends and nothing more is decoded, but for
    // the gzip file that held the line: it is decoded to its end, because
    // its warning about damaged data comes first.
    Batch *finish_after_stop();

    std::vector<Step> steps_;
    size_t step_ = 0;
    // Had beforehand: the batch that tells of exhausted memory.
    std::unique_ptr<Batch> out_of_memory_;
    bool ended_ = false;
    // Batches of this token before the one being made: a file that may
    // block is not opened behind them.
    bool in_chain_ = false;
    bool deferred_ = false;
    const std::atomic<bool> &stop_;
    const std::atomic<const std::string *> &fatal_path_;
    const std::atomic<uint64_t> &committed_;
    uint64_t handed_out_ = 0;
    size_t decoders_;
    // The first step not yet looked at for decoding ahead.
    size_t scan_ = 0;
    std::map<size_t, std::unique_ptr<DecodeAhead>> ahead_;
    std::unique_ptr<Source> source_;
    const char *source_file_ = nullptr;
    std::deque<std::string> paths_;
    const std::string *path_ = nullptr;
    bool is_gzip_ = false;
    std::shared_ptr<const FormatList> formats_;
    std::string carry_;
};

#endif  // INPUT_READ_BLOCK_READER_H
