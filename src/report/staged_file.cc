#include "report/staged_file.h"

// A staged file has a name while it exists, so every way out of the process
// must remove it: the destructor, and exit() and the signals that end the
// process, with which it is recorded (process_exit.h).
//
// A target is replaced by a rename only where nothing but the name changes:
// a regular file of one name, with the staged file's owner and group, neither
// of them carrying extended attributes (an access list is one). A new target
// is made first, as fopen makes it, so that it is judged the same way.
// Everything else is rewritten in place, which keeps the inode and so all
// that belongs to it. The rewrite first makes room for every new byte
// (fallocate, then the bytes past the old end), so that a disk too full for
// the new content fails while the old content is still whole; only then are
// the old bytes overwritten. Meanwhile a signal waits for the rewrite to end,
// so that it cannot leave the target cut. Where the disk has no room for the
// staged bytes, or for them and the rewrite at once, they move to memory and
// the staged file is removed, giving back its blocks.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "plain_text.h"
#include "process_exit.h"

namespace {

// What the staged file's writes gather: a few hundred writes for a million
// rows.
constexpr size_t STAGE_BUFFER_SIZE = 1 << 20;

// Makes a staged file in dir under record; returns its descriptor or -1.
int
make_staged_file(const std::string &dir, int record)
{
    return make_recorded_file(record, dir + "/.quendril-export-XXXXXX");
}

bool
has_xattrs(int fd)
{
    ssize_t size = flistxattr(fd, nullptr, 0);
    return size > 0 || (size < 0 && errno != ENOTSUP);
}

// Writes all bytes, at offset or (at -1) where the descriptor stands.
bool
write_all(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = offset < 0 ? ::write(fd, data, size) : pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

}  // namespace

StagedFile::StagedFile() = default;

StagedFile::~StagedFile()
{
    abort();
    if (slot_ >= 0)
        release_removal_record(slot_);
}

bool
StagedFile::open(const char *target)
{
    if (slot_ < 0) {
        slot_ = claim_removal_record();
        if (slot_ < 0)
            return false;
    }
    buffer_.reset(new (std::nothrow) char[STAGE_BUFFER_SIZE]);
    if (buffer_ == nullptr)
        return false;
    std::string dir = target != nullptr ? directory_of(target) : ".";
    fd_ = make_staged_file(dir, slot_);
    if (fd_ < 0) {
        const char *tmp = getenv("TMPDIR");
        dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
        fd_ = make_staged_file(dir, slot_);
    }
    return fd_ >= 0;
}

bool
StagedFile::write(const char *data, size_t size)
{
    if (failed_)
        return false;
    if (!in_memory_) {
        // Gathered into large writes: a write call per block costs more than
        // the copy.
        bool flushed = true;
        while (size > 0 && flushed) {
            size_t n = std::min(size, STAGE_BUFFER_SIZE - pending_);
            memcpy(buffer_.get() + pending_, data, n);
            pending_ += n;
            data += n;
            size -= n;
            if (pending_ == STAGE_BUFFER_SIZE)
                flushed = flush_buffer();
        }
        if (flushed)
            return true;
        // The directory is full (or the file cannot grow): the old target
        // may still be holding the room that the new bytes need.
        if (!switch_to_memory()) {
            abort();
            failed_ = true;
            return false;
        }
    }
    try {
        held_.append(data, size);
    } catch (const std::bad_alloc &) {
        abort();
        failed_ = true;
        return false;
    }
    size_ += static_cast<off_t>(size);
    return true;
}

// Writes what the buffer holds; what a failed write leaves stays in it.
bool
StagedFile::flush_buffer()
{
    size_t done = 0;
    while (done < pending_) {
        ssize_t n = ::write(fd_, buffer_.get() + done, pending_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    size_ += static_cast<off_t>(done);
    memmove(buffer_.get(), buffer_.get() + done, pending_ - done);
    pending_ -= done;
    return pending_ == 0;
}

// Reads the staged bytes back into memory, with those still in the buffer,
// and removes the staged file, which gives its blocks back.
bool
StagedFile::switch_to_memory()
{
    try {
        held_.resize(static_cast<size_t>(size_) + pending_);
    } catch (const std::bad_alloc &) {
        return false;
    }
    off_t at = 0;
    while (at < size_) {
        ssize_t n = pread(fd_, held_.data() + at, static_cast<size_t>(size_ - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    if (pending_ > 0)
        memcpy(held_.data() + size_, buffer_.get(), pending_);
    size_ += static_cast<off_t>(pending_);
    pending_ = 0;
    buffer_.reset();
    close(fd_);
    fd_ = -1;
    remove_recorded_file(slot_);
    in_memory_ = true;
    return true;
}

void
StagedFile::abort()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (slot_ >= 0)
        remove_recorded_file(slot_);
    std::string().swap(held_);
    buffer_.reset();
    pending_ = 0;
    in_memory_ = false;
    size_ = 0;
}

PlaceResult
StagedFile::commit(const char *path)
{
    // Opened as fopen(path, "w") opens it, a new file with the same mode,
    // but not emptied: the old bytes stay until the new ones are sure to fit.
    // A target made here goes again when its bytes cannot be put in it, so
    // that a failed write leaves nothing new behind.
    bool made = true;
    int target = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (target < 0 && errno == EEXIST) {
        made = false;
        target = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (target < 0) {
        abort();
        return PlaceResult::cannot_create;
    }
    // The buffer's last bytes; where they find no room, all go to memory.
    if (!failed_ && !in_memory_ && !flush_buffer() && !switch_to_memory())
        failed_ = true;
    bool ok = !failed_;
    // A failed close can be the first report of a failed write, so the
    // staged file is closed and its close checked before its bytes are used.
    if (ok && !in_memory_) {
        ok = close(fd_) == 0;
        fd_ = ok ? ::open(recorded_path(slot_), O_RDONLY | O_CLOEXEC) : -1;
        ok = fd_ >= 0;
    }
    struct stat st;
    ok = ok && fstat(target, &st) == 0;
    bool renamed = false;
    if (ok && renames_over(target, st, path) && rename(recorded_path(slot_), path) == 0) {
        forget_recorded_file(slot_);
        renamed = true;
    }
    if (ok && !renamed)
        ok = rewrite(target, st);
    // Only a descriptor that was written through has something to report.
    if (close(target) != 0 && !renamed)
        ok = false;
    if (!ok && made)
        unlink(path);
    abort();
    return ok ? PlaceResult::placed : PlaceResult::write_failed;
}

bool
StagedFile::renames_over(int target, const struct stat &target_stat, const char *path)
{
    if (in_memory_ || !S_ISREG(target_stat.st_mode) || target_stat.st_nlink != 1)
        return false;
    struct stat named;
    struct stat own;
    // Not through a link, whose target must stay where it is.
    if (lstat(path, &named) != 0 || named.st_dev != target_stat.st_dev || named.st_ino != target_stat.st_ino)
        return false;
    if (fstat(fd_, &own) != 0 || own.st_dev != target_stat.st_dev || own.st_uid != target_stat.st_uid ||
        own.st_gid != target_stat.st_gid)
        return false;
    if (has_xattrs(target) || has_xattrs(fd_))
        return false;
    mode_t mode = target_stat.st_mode & 07777;
    return fchmod(fd_, mode) == 0 && fstat(fd_, &own) == 0 && (own.st_mode & 07777) == mode;
}

bool
StagedFile::rewrite(int target, const struct stat &target_stat)
{
    if (!S_ISREG(target_stat.st_mode))
        return copy_range(target, 0, size_, false);
    hold_ending_signals();
    Rewrite result = rewrite_regular(target, target_stat.st_size);
    // The staged file's own blocks may be the room the target lacks.
    if (result == Rewrite::no_room && !in_memory_ && switch_to_memory())
        result = rewrite_regular(target, target_stat.st_size);
    release_ending_signals();
    return result == Rewrite::done;
}

StagedFile::Rewrite
StagedFile::rewrite_regular(int target, off_t old_size)
{
    bool room = true;
    // Where the file system cannot reserve, the writes past the old end find
    // out as well.
    if (size_ > 0 && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size_) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        room = false;
    if (room && size_ > old_size)
        room = copy_range(target, old_size, size_, true);
    if (!room) {
        // Gives back what was added past the old end; the old bytes are
        // untouched either way.
        if (ftruncate(target, old_size) != 0)
            return Rewrite::failed;
        return Rewrite::no_room;
    }
    bool ok = copy_range(target, 0, std::min(size_, old_size), true) &&
              (size_ >= old_size || ftruncate(target, size_) == 0);
    return ok ? Rewrite::done : Rewrite::failed;
}

// Copies the staged bytes [from, to) into the target, at the same offsets
// or (not positioned) where the target's descriptor stands.
bool
StagedFile::copy_range(int target, off_t from, off_t to, bool positioned)
{
    if (from >= to)
        return true;
    if (in_memory_)
        return write_all(target, held_.data() + from, static_cast<size_t>(to - from), positioned ? from : -1);
    off_t at = from;
    if (positioned) {
        // In the kernel, without a pass through this process.
        off_t out = from;
        while (at < to) {
            ssize_t n = copy_file_range(fd_, &at, target, &out, static_cast<size_t>(to - at), 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS))
                break;
            return false;
        }
    }
    constexpr size_t BUFFER_SIZE = 1 << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[BUFFER_SIZE]);
    if (buffer == nullptr && at < to)
        return false;
    while (at < to) {
        size_t want = static_cast<size_t>(std::min<off_t>(to - at, BUFFER_SIZE));
        ssize_t n = pread(fd_, buffer.get(), want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !write_all(target, buffer.get(), static_cast<size_t>(n), positioned ? at : -1))
            return false;
        at += n;
    }
    return true;
}
