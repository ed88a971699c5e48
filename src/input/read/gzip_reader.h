#ifndef INPUT_READ_GZIP_READER_H
#define INPUT_READ_GZIP_READER_H

#include <isa-l/igzip_lib.h>
#include <sys/types.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

// Streams the decoded bytes of every gzip member of an open file, one member
// after the other, as gzip -d does: nginx's buffered gzip logging writes many
// members into one file. The file belongs to the caller.
//
// Sound members are decoded with ISA-L. A member that turns out damaged or
// cut off yields what zlib's inflate gives in 64 KiB pieces, without the
// piece in which the damage shows: the file is read again from the member's
// start for that. So that no byte past that point is handed out before the
// damage is known, the bytes of a member are held back until the member has
// ended or 1 MiB more of it is decoded.
class GzipReader {
public:
    explicit GzipReader(FILE *in);
    ~GzipReader();
    GzipReader(const GzipReader &) = delete;
    GzipReader &operator=(const GzipReader &) = delete;

    // Decodes up to capacity bytes into out and returns how many; 0 once the
    // data have ended, when result() tells how.
    size_t read(char *out, size_t capacity);

    // 0 while decoding goes on and when the input ended after a complete
    // member or inside one; 2 after a read error; 3 when the data are not
    // valid gzip data (also garbage after a member). What is handed out does
    // not depend on the sizes the callers ask for.
    int result() const { return result_; }

    // Once read has returned 0: true when the data ended inside a member
    // that had given text, so that the last line handed out may be cut off.
    bool cut_off() const { return cut_off_; }

private:
    struct Piece {
        std::unique_ptr<char[]> data;
        size_t size;
        size_t used;
    };

    // Decodes the next piece with ISA-L, up to the end of a member.
    void decode_piece();

    // Decodes up to capacity bytes straight into out; stops at a member's end.
    size_t decode(char *out, size_t capacity);

    // The damaged member ends what ISA-L decodes: drops what of it is held
    // and starts decoding it again with zlib, or, where the file cannot be
    // read again, hands out what ISA-L gave.
    void restart_damaged_member();

    // One inflate call of the zlib pass; its output, once it did not fail,
    // becomes a piece.
    void redecode_piece();

    std::unique_ptr<char[]> take_buffer();

    FILE *in_;
    inflate_state state_;
    std::unique_ptr<uint8_t[]> input_;
    bool done_ = false;
    bool input_ended_ = false;
    int result_ = 0;
    bool cut_off_ = false;
    // How many of a member's first MEMBER_START bytes were found right, and
    // where that check stands in the input buffer.
    static constexpr int MEMBER_START = 4;
    int header_checked_ = 0;
    const uint8_t *checked_to_ = nullptr;

    // Offsets in the file: where it stood at the start, how far it is read,
    // and where the current member begins; -1 when it cannot seek.
    off_t file_start_ = -1;
    uint64_t file_read_ = 0;
    uint64_t member_in_ = 0;
    bool member_ended_ = false;
    bool damaged_ = false;

    // Offsets in the decoded text: decoded so far, handed out, free to hand
    // out, and where the current member's text begins.
    uint64_t decoded_ = 0;
    uint64_t handed_ = 0;
    uint64_t released_ = 0;
    uint64_t member_out_ = 0;
    std::deque<Piece> pieces_;
    std::vector<std::unique_ptr<char[]>> spare_;

    // The zlib pass over a damaged member.
    bool zlib_ = false;
    bool zlib_done_ = false;
    bool zlib_needs_input_ = true;
    uint64_t zlib_skip_ = 0;
    uint64_t zlib_out_ = 0;
    z_stream zs_{};
    std::unique_ptr<uint8_t[]> zlib_input_;
};

#endif  // INPUT_READ_GZIP_READER_H
