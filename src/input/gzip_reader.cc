#include "input/gzip_reader.h"

#include <cstring>

namespace {

constexpr size_t INPUT_CHUNK = 1 << 18;
// The inflater is always offered this much room, whatever the caller asks
// for: which bytes of damaged data come out then depends on the file alone.
constexpr size_t OUTPUT_CHUNK = 1 << 18;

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

GzipReader::GzipReader(FILE *in) : in_(in), input_(new uint8_t[INPUT_CHUNK]), decoded_(new char[OUTPUT_CHUNK])
{
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
}

size_t
GzipReader::read(char *out, size_t capacity)
{
    size_t handed = 0;
    while (handed < capacity) {
        if (decoded_used_ == decoded_size_) {
            decoded_size_ = decode(decoded_.get(), OUTPUT_CHUNK);
            decoded_used_ = 0;
            if (decoded_size_ == 0)
                break;
        }
        size_t n = decoded_size_ - decoded_used_;
        if (n > capacity - handed)
            n = capacity - handed;
        memcpy(out + handed, decoded_.get() + decoded_used_, n);
        decoded_used_ += n;
        handed += n;
    }
    return handed;
}

size_t
GzipReader::decode(char *out, size_t capacity)
{
    size_t produced = 0;
    while (produced < capacity && !done_) {
        if (state_.avail_in == 0 && !input_ended_) {
            size_t got = fread(input_.get(), 1, INPUT_CHUNK, in_);
            if (ferror(in_)) {
                result_ = 2;
                done_ = true;
                break;
            }
            // The end of the input ends the data, also inside a member; the
            // inflater may still hold decoded bytes of it, handed out below.
            if (got == 0) {
                input_ended_ = true;
                if (state_.block_state == ISAL_BLOCK_FINISH) {
                    done_ = true;
                    break;
                }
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
        }
        if (header_checked_ < MEMBER_START) {
            const uint8_t *p = checked_to_ > state_.next_in ? checked_to_ : state_.next_in;
            const uint8_t *end = state_.next_in + state_.avail_in;
            for (; header_checked_ < MEMBER_START && p < end; p++, header_checked_++) {
                if (!is_header_byte(header_checked_, *p)) {
                    result_ = 3;
                    done_ = true;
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
            break;
        }
        size_t before = produced;
        produced = capacity - state_.avail_out;
        if (input_ended_ && produced == before) {
            done_ = true;
            break;
        }
    }
    return produced;
}
