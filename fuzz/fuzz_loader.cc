// An arbitrary file through the loader. The first byte picks how the rest is
// offered (its value modulo 3), and whether the loader runs verbose (its
// value divided by 3 is odd), as under -v:
//   0: as a plain log file;
//   1: as a ".gz" file, the bytes as they are (mostly damaged gzip data);
//   2: gzip-compressed here, repeated and cut into several members, so the
//      line reader sees arbitrary text through the unpacker; gzUnpackFile
//      must then give back exactly the text that was compressed.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "annotate/annotator.h"
#include "fuzz_support.h"
#include "input/entry_store.h"
#include "input/gzunpack.h"
#include "input/log_loader.h"
#include "verbose.h"

namespace {

std::string plain_path;
std::string gz_path;

// Appends one gzip member holding text to out.
void
append_gzip_member(std::string &out, const std::string &text)
{
    z_stream strm;
    memset(&strm, 0, sizeof strm);
    if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fuzz_fail("deflateInit2 failed");
    std::string buf(deflateBound(&strm, text.size()) + 64, '\0');
    strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    strm.avail_in = static_cast<uInt>(text.size());
    strm.next_out = reinterpret_cast<Bytef *>(buf.data());
    strm.avail_out = static_cast<uInt>(buf.size());
    if (deflate(&strm, Z_FINISH) != Z_STREAM_END)
        fuzz_fail("deflate did not finish");
    out.append(buf.data(), buf.size() - strm.avail_out);
    deflateEnd(&strm);
}

std::string
read_stream(FILE *f)
{
    std::string text;
    char buf[65536];
    size_t n;
    rewind(f);
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

// gzUnpackFile on a well-formed multi-member file must reproduce the text.
void
check_unpack_round_trip(const std::string &text)
{
    FILE *in = fopen(gz_path.c_str(), "rb");
    FILE *out = tmpfile();
    if (in == nullptr || out == nullptr)
        fuzz_fail("cannot open the scratch files");
    int result = gzUnpackFile(in, out);
    std::string unpacked = read_stream(out);
    fclose(out);
    fclose(in);
    if (result != 0)
        fuzz_fail("gzUnpackFile refused well-formed gzip members");
    if (unpacked != text)
        fuzz_fail("gzUnpackFile did not give back the compressed text");
}

// How many lines the loader must read from text: every line, however long,
// is one line.
int
lines_in(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    if (!text.empty() && text.back() != '\n')
        n++;
    return n;
}

// Returns false when the run was ended by a malformed line.
bool
load(const std::string &path)
{
    if (all_entries == nullptr)
        allocate_initial_memory();
    suspicious_patterns_count = 0;
    fuzz_begin_tracking(false);
    try {
        load_log_file(path.c_str());
    } catch (const ProcessEnded &end) {
        fuzz_release_open_files();
        if (end.status != 1)
            fuzz_fail("a malformed line must end the run with status 1");
        if (all_entries != nullptr)
            fuzz_fail("the fatal end must leave the store freed");
        return false;
    }
    fuzz_end_tracking_expect_closed();
    if (total_entries < 0 || total_entries > max_entries)
        fuzz_fail("total_entries outside the store");
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    plain_path = std::string(fuzz_scratch_dir()) + "/access.log";
    gz_path = std::string(fuzz_scratch_dir()) + "/access.log.gz";
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int mode = data[0] % 3;
    flag_verbose = (data[0] / 3) % 2;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    size_t rest_size = size - 1;
    if (mode == 0) {
        fuzz_write_file(plain_path.c_str(), rest, rest_size);
        if (load(plain_path) && total_entries != lines_in(std::string(rest, rest_size)))
            fuzz_fail("a plain file must load one entry per line");
    } else if (mode == 1) {
        fuzz_write_file(gz_path.c_str(), rest, rest_size);
        load(gz_path);
    } else {
        if (rest_size == 0)
            return 0;
        // The shape byte: how often the text repeats (to cross the
        // unpacker's 64 KiB buffers) and into how many members it is cut.
        unsigned shape = static_cast<unsigned char>(rest[0]);
        std::string piece(rest + 1, rest_size - 1);
        std::string text;
        int repeats = 1 + static_cast<int>(shape & 0x3f);
        for (int i = 0; i < repeats; i++)
            text += piece;
        int members = 1 + static_cast<int>(shape >> 6);
        std::string packed;
        size_t step = text.size() / static_cast<size_t>(members) + 1;
        for (size_t at = 0; at < text.size() || packed.empty(); at += step)
            append_gzip_member(packed, text.substr(at < text.size() ? at : text.size(), step));
        fuzz_write_file(gz_path.c_str(), packed.data(), packed.size());
        check_unpack_round_trip(text);
        if (load(gz_path) && total_entries != lines_in(text))
            fuzz_fail("an unpacked file must load one entry per line");
    }
    // Every input starts from a fresh store, as every run does.
    cleanup_memory();
    return 0;
}
