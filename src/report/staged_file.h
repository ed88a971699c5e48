#ifndef REPORT_STAGED_FILE_H
#define REPORT_STAGED_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

// What StagedFile::commit did with the target.
enum class PlaceResult {
    placed,         // the target holds the staged bytes
    cannot_create,  // the target could not be opened for writing; unchanged
    write_failed,   // the staged bytes could not all be written; an existing
                    // target is as it was (or, where it is no regular file,
                    // holds what a direct write would have left), a new one
                    // is not there
};

// An output file written whole before its target changes. Open it, write the
// bytes in order, then commit them to the target's path; a StagedFile that
// goes out of scope, an exit() and every signal that ends the process remove
// the staged bytes, so a run that stops early leaves the target and its
// directory as they were. Use:
//
//     StagedFile staged;
//     if (!staged.open(path)) ... write directly instead ...
//     staged.write(data, size);  ... as often as needed ...
//     switch (staged.commit(path)) { ... print the outcome ... }
//
// The bytes go to a file beside the target, so that a plain target can be
// replaced by a rename; when that directory has no room for them they are
// kept in memory instead, and the target is rewritten in place only once its
// blocks are known to hold them. An existing target keeps its owner, group,
// mode, access list and extended attributes, and its inode where it has other
// names or is reached through a link. One thread at a time.
class StagedFile {
public:
    StagedFile();
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Makes the staged file beside target (in the working directory when
    // target is null, as a bare name that is not known yet would land), else
    // in $TMPDIR or /tmp. False when none can be made.
    bool open(const char *target);

    // Appends the bytes. False once they cannot all be kept, neither on disk
    // nor in memory; later writes are then ignored.
    bool write(const char *data, size_t size);
    bool failed() const { return failed_; }

    // Puts everything written at path (following a link, as fopen does; a new
    // file gets fopen's mode). Removes the staged file in every case.
    PlaceResult commit(const char *path);

    // Drops the staged bytes; the target is not touched.
    void abort();

private:
    bool flush_buffer();
    bool switch_to_memory();
    bool renames_over(int target, const struct stat &target_stat, const char *path);
    bool rewrite(int target, const struct stat &target_stat);
    enum class Rewrite { done, no_room, failed };
    Rewrite rewrite_regular(int target, off_t old_size);
    bool copy_range(int target, off_t from, off_t to, bool positioned);

    int slot_ = -1;      // the signal-safe record of the staged file's name
    int fd_ = -1;        // the staged file, or -1 when the bytes are held
    std::unique_ptr<char[]> buffer_;  // the bytes not yet written to fd_
    size_t pending_ = 0;
    std::string held_;   // the bytes, when they are held in memory
    bool in_memory_ = false;
    bool failed_ = false;
    off_t size_ = 0;     // the bytes in fd_ or held_
};

#endif  // REPORT_STAGED_FILE_H
