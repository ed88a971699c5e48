#include "input/read/gzip_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t INPUT_CHUNK = 1 << 18;
// The inflater is always offered this much room, whatever the caller asks
// for: which bytes of damaged data come out then depends on the file alone.
constexpr size_t OUTPUT_CHUNK = 1 << 18;
// Held back of a member until it ends: far more than ISA-L and zlib differ by
// in where they find damage, plus the 64 KiB of zlib's failing piece. Should
// ISA-L have handed out more than zlib keeps, what went out stays out.
constexpr uint64_t HOLD_BACK = 1 << 20;
// The pieces of the zlib pass, in and out.
constexpr size_t ZLIB_CHUNK = 65536;

// The first bytes of a member: the gzip magic, the deflate method and flags
// without reserved bits. The inflater waits for a whole header before it looks
// at it, so text or padding shorter than that would pass for a cut-off member.
bool
is_header_byte(int position, uint8_t byte)
{
    switch (position) {
    case 0:
        return byte == 0x1f;
    case 1:
        return byte == 0x8b;
    case 2:
        return byte == 8;
    default:
        return (byte & 0xe0) == 0;
    }
}

}  // namespace

GzipReader::GzipReader(FILE *in) : in_(in), input_(new uint8_t[INPUT_CHUNK])
{
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
    file_start_ = ftello(in);
}

GzipReader::~GzipReader()
{
    if (zlib_ && !zlib_done_)
        inflateEnd(&zs_);
}

size_t
GzipReader::read(char *out, size_t capacity)
{
    size_t handed = 0;
    while (handed < capacity) {
        if (handed_ == released_) {
            if (zlib_) {
                if (zlib_done_)
                    break;
                redecode_piece();
            } else {
                if (done_)
                    break;
                decode_piece();
            }
            continue;
        }
        Piece &front = pieces_.front();
        size_t n = std::min({front.size - front.used, capacity - handed, static_cast<size_t>(released_ - handed_)});
        memcpy(out + handed, front.data.get() + front.used, n);
        front.used += n;
        handed += n;
        handed_ += n;
        if (front.used == front.size) {
            spare_.push_back(std::move(front.data));
            pieces_.pop_front();
        }
    }
    return handed;
}

std::unique_ptr<char[]>
GzipReader::take_buffer()
{
    if (spare_.empty())
        return std::unique_ptr<char[]>(new char[OUTPUT_CHUNK]);
    std::unique_ptr<char[]> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void
GzipReader::decode_piece()
{
    std::unique_ptr<char[]> buffer = take_buffer();
    member_ended_ = false;
    size_t n = decode(buffer.get(), OUTPUT_CHUNK);
    if (n > 0) {
        pieces_.push_back(Piece{std::move(buffer), n, 0});
        decoded_ += n;
    } else {
        spare_.push_back(std::move(buffer));
    }
    if (member_ended_) {
        // Its trailer checked out: the whole member is sound.
        released_ = decoded_;
        member_out_ = decoded_;
    } else if (decoded_ - member_out_ > HOLD_BACK) {
        released_ = std::max(released_, decoded_ - HOLD_BACK);
    }
    if (done_) {
        if (damaged_)
            restart_damaged_member();
        else
            released_ = decoded_;
    }
}

void
GzipReader::restart_damaged_member()
{
    // A failed read is not repeated: what the disk gave once is all there
    // is. A pipe cannot be read again either.
    bool again = result_ != 2 && file_start_ >= 0 &&
                 fseeko(in_, file_start_ + static_cast<off_t>(member_in_), SEEK_SET) == 0;
    if (again) {
        zs_ = z_stream{};
        again = inflateInit2(&zs_, 31) == Z_OK;
    }
    if (!again) {
        released_ = decoded_;
        cut_off_ = decoded_ > member_out_;
        return;
    }
    // What ISA-L decoded of the member past what is handed out is dropped;
    // the zlib pass gives it again, as far as zlib gets.
    uint64_t keep = std::max(handed_, member_out_);
    uint64_t at = handed_;
    std::deque<Piece> kept;
    for (Piece &piece : pieces_) {
        uint64_t length = piece.size - piece.used;
        if (at < keep) {
            if (at + length > keep)
                piece.size = piece.used + static_cast<size_t>(keep - at);
            kept.push_back(std::move(piece));
        } else {
            spare_.push_back(std::move(piece.data));
        }
        at += length;
    }
    pieces_ = std::move(kept);
    decoded_ = keep;
    released_ = keep;
    zlib_ = true;
    zlib_skip_ = keep - member_out_;
    zlib_input_.reset(new uint8_t[ZLIB_CHUNK]);
}

void
GzipReader::redecode_piece()
{
    bool complete = false;
    bool failed = false;
    if (zlib_needs_input_) {
        size_t got = fread(zlib_input_.get(), 1, ZLIB_CHUNK, in_);
        if (ferror(in_) || got == 0) {
            failed = true;
        } else {
            zs_.next_in = zlib_input_.get();
            zs_.avail_in = static_cast<uInt>(got);
            zlib_needs_input_ = false;
        }
    }
    if (!failed) {
        std::unique_ptr<char[]> buffer = take_buffer();
        zs_.next_out = reinterpret_cast<Bytef *>(buffer.get());
        zs_.avail_out = static_cast<uInt>(ZLIB_CHUNK);
        int ret = inflate(&zs_, Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_NEED_DICT) {
            // The output of the failing call is not kept.
            failed = true;
            spare_.push_back(std::move(buffer));
        } else {
            size_t have = ZLIB_CHUNK - zs_.avail_out;
            // A call that left room has used up its input.
            if (zs_.avail_out != 0)
                zlib_needs_input_ = true;
            complete = ret == Z_STREAM_END;
            uint64_t begin = zlib_out_;
            zlib_out_ += have;
            if (zlib_out_ > zlib_skip_) {
                size_t from = begin >= zlib_skip_ ? 0 : static_cast<size_t>(zlib_skip_ - begin);
                pieces_.push_back(Piece{std::move(buffer), have, from});
                decoded_ += have - from;
                released_ = decoded_;
            } else {
                spare_.push_back(std::move(buffer));
            }
        }
    }
    if (failed || complete) {
        zlib_done_ = true;
        inflateEnd(&zs_);
        cut_off_ = !complete && (zlib_out_ > 0 || handed_ > member_out_);
    }
}

size_t
GzipReader::decode(char *out, size_t capacity)
{
    size_t produced = 0;
    while (produced < capacity && !done_) {
        if (state_.block_state == ISAL_BLOCK_FINISH && input_ended_) {
            done_ = true;
            break;
        }
        if (state_.avail_in == 0 && !input_ended_) {
            size_t got = fread(input_.get(), 1, INPUT_CHUNK, in_);
            if (ferror(in_)) {
                result_ = 2;
                done_ = true;
                damaged_ = true;
                break;
            }
            file_read_ += got;
            // The end of the input ends the data, also inside a member; the
            // inflater may still hold decoded bytes of it, handed out below.
            // At a member's end the test above ends the decoding.
            if (got == 0) {
                input_ended_ = true;
                continue;
            }
            state_.next_in = input_.get();
            state_.avail_in = static_cast<uint32_t>(got);
            checked_to_ = input_.get();
        }
        if (state_.block_state == ISAL_BLOCK_FINISH && !input_ended_) {
            // A member ended and more bytes follow: they must be the next
            // member, or the data are not valid gzip data.
            uint8_t *next_in = state_.next_in;
            uint32_t avail_in = state_.avail_in;
            isal_inflate_reset(&state_);
            state_.crc_flag = ISAL_GZIP;
            state_.next_in = next_in;
            state_.avail_in = avail_in;
            header_checked_ = 0;
            member_in_ = file_read_ - avail_in;
        }
        if (header_checked_ < MEMBER_START) {
            const uint8_t *p = checked_to_ > state_.next_in ? checked_to_ : state_.next_in;
            const uint8_t *end = state_.next_in + state_.avail_in;
            for (; header_checked_ < MEMBER_START && p < end; p++, header_checked_++) {
                if (!is_header_byte(header_checked_, *p)) {
                    result_ = 3;
                    done_ = true;
                    damaged_ = true;
                    return produced;
                }
            }
            checked_to_ = p;
        }
        state_.next_out = reinterpret_cast<uint8_t *>(out + produced);
        state_.avail_out = static_cast<uint32_t>(capacity - produced);
        int ret = isal_inflate(&state_);
        if (ret < 0 || ret == ISAL_NEED_DICT) {
            result_ = 3;
            done_ = true;
            damaged_ = true;
            break;
        }
        size_t before = produced;
        produced = capacity - state_.avail_out;
        if (state_.block_state == ISAL_BLOCK_FINISH) {
            // A piece ends with its member, so that each member is known
            // sound as a whole.
            member_ended_ = true;
            break;
        }
        if (input_ended_ && produced == before) {
            done_ = true;
            // Cut off inside a member, unless not one byte of it came.
            damaged_ = file_read_ > member_in_;
            break;
        }
    }
    return produced;
}
