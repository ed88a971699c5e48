#ifndef INPUT_LOG_LOADER_H
#define INPUT_LOG_LOADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "input/store/entry_block.h"
#include "input/format/log_format.h"

// Where parsed entries go. The loader parses blocks of lines on many threads
// and hands each block over in reading order; what a sink does with a block
// decides whether the entries are kept (the store) or only looked at.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Called on any thread, for blocks in any order, before the block is
    // committed; it may only read shared state that stays unchanged during the
    virtual void examine(EntryBlock &block) { (void)block; }
    // Called in reading order, one block at a time, after the entries were
    // counted (total_entries already includes them, from first_index on).
    // May throw std::bad_alloc, which ends the load with the expansion failure.
    virtual void commit(EntryBlock &block, int32_t first_index) = 0;
};

// Keeps every entry in the store.
class StoreSink : public EntrySink {
public:
    void commit(EntryBlock &block, int32_t first_index) override;
};

// Keeps nothing: for a run that needs only the counts of the load.
class DropSink : public EntrySink {
public:
    void commit(EntryBlock &block, int32_t first_index) override
    {
        (void)block;
        (void)first_index;
    }
};

// Loads the file or directory at path into the store (total_entries starts at
// 0), annotating every entry. Prints the loader's INFO/WARNING/ERROR lines; a
// malformed line ends the process through cleanup_and_exit.
void load_log_file(const char *path);

// The same load with the entries handed to sink instead of the store.
void load_log_file_into(const char *path, EntrySink &sink);

// Which formats a file of the input is read with; null: the built-in parser.
// Called once per file, on the reader thread, in listing order.
using FormatChooser = std::function<std::shared_ptr<const FormatList>(const std::string &path)>;

// Sets the chooser of every later load; an empty one reads every file with the
// built-in parser.
void set_format_chooser(FormatChooser chooser);

// With true, every later load skips the lines that no format of their file
// reads (blank lines among them) and counts them, instead of ending the run
// at the first; the first few of each file are named on standard error.
void set_skip_malformed(bool skip);
bool skips_malformed();

// How many lines the last load skipped.
int64_t skipped_lines();

// 1 when path exists and, following links, names a directory.
int is_directory(const char *path);

// 1 when a directory entry's name counts as a plain access log.
int is_log_file(const char *name);

// What an entry of a log directory is to the load, by its name alone.
enum DirectoryEntry { ENTRY_DOTS, ENTRY_ERROR_LOG, ENTRY_PLAIN_LOG, ENTRY_GZIP_LOG, ENTRY_OTHER };
DirectoryEntry directory_entry_of(const char *name);

// How many threads parse: QUENDRIL_THREADS when it is a whole number from 1 to
// 1024, else (with a one-line message on standard error for a bad value) the
// machine's cores.
int load_thread_count();

// The size of the blocks a file is read in; tests set a small one so that
// lines fall across block boundaries. 0 restores the default.
void set_load_block_size(size_t bytes);

#endif  // INPUT_LOG_LOADER_H
