#ifndef INPUT_READ_LOG_LOADER_H
#define INPUT_READ_LOG_LOADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/store/entry_block.h"
#include "input/store/entry_sink.h"
#include "input/format/format_choice.h"
#include "input/format/log_format.h"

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

// Hands every block to two sinks: the run's own and one that only looks.
class TeeSink : public EntrySink {
public:
    TeeSink(EntrySink &first, EntrySink &second) : first_(first), second_(second) {}
    void examine(EntryBlock &block) override
    {
        first_.examine(block);
        second_.examine(block);
    }
    void commit(EntryBlock &block, int32_t first_index) override
    {
        first_.commit(block, first_index);
        second_.commit(block, first_index);
    }

private:
    EntrySink &first_;
    EntrySink &second_;
};

// Loads the file or directory at path into the store (total_entries starts at
// 0), every entry labelled by the store's labeller (entry_labels.h). Prints
// the loader's INFO/WARNING/ERROR lines; a malformed line ends the process
// through cleanup_and_exit.
void load_log_file(const char *path);

// The same load with the entries handed to sink instead of the store.
void load_log_file_into(const char *path, EntrySink &sink);

// Loads input_path into sink, and into beside as well when there is one.
void load_log_file_beside(const char *input_path, EntrySink &sink, EntrySink *beside);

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

// The formats the file at path is read with: the chooser's answer, null for
// the built-in parser.
std::shared_ptr<const FormatList> formats_for_file(const std::string &path);

// The files a load of input_path reads, as the loader names them: the path
// itself, or for a directory every entry it reads (plain logs by name, gzip
// files), joined to the directory path.
std::vector<std::string> input_files_of(const char *input_path);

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

#endif  // INPUT_READ_LOG_LOADER_H
