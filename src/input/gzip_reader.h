#ifndef INPUT_GZIP_READER_H
#define INPUT_GZIP_READER_H

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Streams the decoded bytes of every gzip member of an open file, one member
// after the other, as gzip -d does: nginx's buffered gzip logging writes many
// members into one file. The file belongs to the caller.
class GzipReader {
public:
    explicit GzipReader(FILE *in);

    // Decodes up to capacity bytes into out and returns how many; 0 once the
    // data have ended, when result() tells how.
    size_t read(char *out, size_t capacity);

    // 0 while decoding goes on and when the input ended after a complete
    // member or inside one; 2 after a read error; 3 when the data are not
    // valid gzip data (also garbage after a member). The bytes decoded in
    // the same piece as damaged data are not handed out; pieces are cut the
    // same way whatever the callers ask for.
    int result() const { return result_; }

private:
    // Decodes up to capacity bytes straight into out.
    size_t decode(char *out, size_t capacity);

    FILE *in_;
    inflate_state state_;
    std::unique_ptr<uint8_t[]> input_;
    bool done_ = false;
    bool input_ended_ = false;
    int result_ = 0;
    // How many of a member's first MEMBER_START bytes were found right, and
    // where that check stands in the input buffer.
    static constexpr int MEMBER_START = 4;
    int header_checked_ = 0;
    const uint8_t *checked_to_ = nullptr;
    std::unique_ptr<char[]> decoded_;
    size_t decoded_size_ = 0;
    size_t decoded_used_ = 0;
};

#endif  // INPUT_GZIP_READER_H
