// Every gzip member of the input is decoded, one after the other, as gzip -d
// does: nginx's buffered gzip logging writes many members into one file.
#include "input/read/gzunpack.h"

#include <memory>

#include "input/read/gzip_reader.h"

namespace {

constexpr size_t CHUNK = 65536;

}  // namespace

int
gzUnpackFile(FILE *in, FILE *out)
{
    GzipReader reader(in);
    std::unique_ptr<char[]> buffer(new char[CHUNK]);
    for (;;) {
        size_t have = reader.read(buffer.get(), CHUNK);
        if (have == 0)
            return reader.result();
        if (fwrite(buffer.get(), 1, have, out) != have || ferror(out))
            return 4;
    }
}
