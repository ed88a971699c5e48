// Decodes every gzip member of the input, one after the other, as gzip -d
// does: nginx's buffered gzip logging writes many members into one file.
#include "input/gzunpack.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t CHUNK = 65536;

}  // namespace

int
gzUnpackFile(FILE *in, FILE *out)
{
    z_stream strm;
    memset(&strm, 0, sizeof strm);
    // 15 window bits plus 16: expect and check a gzip header and trailer.
    if (inflateInit2(&strm, 15 + 16) != Z_OK)
        return 1;

    std::vector<unsigned char> in_buf(CHUNK);
    std::vector<unsigned char> out_buf(CHUNK);
    for (;;) {
        size_t got = fread(in_buf.data(), 1, CHUNK, in);
        if (ferror(in)) {
            inflateEnd(&strm);
            return 2;
        }
        if (got == 0)
            break;
        strm.next_in = in_buf.data();
        strm.avail_in = static_cast<uInt>(got);
        do {
            strm.next_out = out_buf.data();
            strm.avail_out = static_cast<uInt>(CHUNK);
            int ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_STREAM_ERROR || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_NEED_DICT) {
                inflateEnd(&strm);
                return 3;
            }
            size_t have = CHUNK - strm.avail_out;
            if (have > 0 && (fwrite(out_buf.data(), 1, have, out) != have || ferror(out))) {
                inflateEnd(&strm);
                return 4;
            }
            // A member ended: whatever follows must be the next member, or
            // the data are not valid gzip data.
            if (ret == Z_STREAM_END)
                inflateReset(&strm);
        } while (strm.avail_out == 0 || strm.avail_in > 0);
    }
    inflateEnd(&strm);
    return 0;
}
