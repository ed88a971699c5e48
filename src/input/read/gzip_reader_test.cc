/*
 * Feeds GzipReader sound, cut and damaged gzip data through temporary files and checks the text
 * that comes out and how the reading ended. Two helpers read a file until read returns 0 and only
 * then ask for the result; one of them also takes the size of the reads, since the output must not
 * depend on it. For damaged members the expected text comes from inflate_in_pieces, not from a
 * fixed string.
 */
#include "input/read/gzip_reader.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

struct Unpacked {
    int result;
    std::string output;
};

// Everything a GzipReader hands out of a temporary file holding input, in
// pieces of 64 KiB, and how it ended.
Unpacked
unpack(const std::string &input)
{
    FILE *in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    // The reader starts where the stream stands, so without the rewind it would begin at the end
    // of what was just written.
    rewind(in);
    Unpacked u;
    {
        GzipReader reader(in);
        char buf[65536];
        size_t n;
        while ((n = reader.read(buf, sizeof buf)) > 0)
            u.output.append(buf, n);
        u.result = reader.result();
    }
    fclose(in);
    return u;
}

const std::string TEXT = "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"UA\"\n";

TEST(GzipReader, UnpacksOneMember)
{
    Unpacked u = unpack(gzip(TEXT));
    EXPECT_EQ(0, u.result);
    EXPECT_EQ(TEXT, u.output);
}

TEST(GzipReader, UnpacksEveryMemberInTurn)
{
    // The empty member gives a piece of no bytes. That must not pass for the end of the data, or
    // "third" would be missing.
    Unpacked u = unpack(gzip("first\n") + gzip("second\n") + gzip("") + gzip("third\n"));
    EXPECT_EQ(0, u.result);
    EXPECT_EQ("first\nsecond\nthird\n", u.output);
}

TEST(GzipReader, RefusesGarbageAfterAMemberButKeepsItsText)
{
    // The first member's trailer has been checked by then, so its text is already released when
    // the 't' fails the test for the first header byte.
    Unpacked u = unpack(gzip("first\n") + "trailing garbage");
    EXPECT_EQ(3, u.result);
    EXPECT_EQ("first\n", u.output);
}

TEST(GzipReader, RefusesZeroPaddingAfterAMember)
{
    Unpacked u = unpack(gzip("first\n") + std::string(512, '\0'));
    EXPECT_EQ(3, u.result);
    EXPECT_EQ("first\n", u.output);
}

TEST(GzipReader, KeepsWhatATruncatedFileHeld)
{
    std::string big;
    for (int i = 0; i < 20000; i++)
        big += std::to_string(i) + " " + TEXT;
    // Stored blocks keep the cut output predictable: all bytes before the cut
    // come out.
    std::string packed = gzip(big, 0);
    Unpacked u = unpack(packed.substr(0, packed.size() / 2));
    EXPECT_EQ(0, u.result);
    // The cut leaves about half of the text; a third is a lower bound that leaves room for the
    // block headers.
    EXPECT_GT(u.output.size(), big.size() / 3);
    EXPECT_EQ(big.substr(0, u.output.size()), u.output);
}

TEST(GzipReader, KeepsAllMembersWhenTheNextOneIsCut)
{
    std::string second = gzip("second\n");
    // Five bytes pass the check of the four header bytes, then the input ends before any text.
    // That counts as a cut, not as invalid data, so the result stays 0.
    Unpacked u = unpack(gzip("first\n") + second.substr(0, 5));
    EXPECT_EQ(0, u.result);
    EXPECT_EQ("first\n", u.output);
}

TEST(GzipReader, WritesNothingForAnEmptyFile)
{
    Unpacked u = unpack("");
    EXPECT_EQ(0, u.result);
    EXPECT_EQ("", u.output);
}

TEST(GzipReader, RefusesPlainText)
{
    Unpacked u = unpack(TEXT);
    EXPECT_EQ(3, u.result);
    EXPECT_EQ("", u.output);
}

TEST(GzipReader, RefusesDamagedData)
{
    std::string packed = gzip(TEXT);
    packed[packed.size() - 6] ^= 0x55;  // inside the CRC of the trailer
    EXPECT_EQ(3, unpack(packed).result);
}

TEST(GzipReader, StreamsMoreThanOneBuffer)
{
    // More than the reader's 256 KiB pieces (262144 bytes), so the text takes two of them.
    std::string big;
    for (int i = 0; big.size() < 300000; i++)
        big += std::to_string(i * 7919) + " " + TEXT;
    // Both sides beyond 64 KiB: stored blocks make the input large too.
    std::string packed_small = gzip(big);
    std::string packed_large = gzip(big, 0);
    ASSERT_GT(packed_large.size(), 65536u * 2);
    Unpacked a = unpack(packed_small);
    Unpacked b = unpack(packed_large + packed_small);
    EXPECT_EQ(0, a.result);
    EXPECT_EQ(big, a.output);
    EXPECT_EQ(0, b.result);
    EXPECT_EQ(big + big, b.output);
}

TEST(GzipReader, ReportsAReadError)
{
    FILE *in = fopen("/dev/null", "w");  // reading a write-only stream fails
    {
        GzipReader reader(in);
        char buf[16];
        // The failed read sets the stream's error flag, which gives result 2. After that result
        // the reader does not try the zlib pass.
        EXPECT_EQ(0u, reader.read(buf, sizeof buf));
        EXPECT_EQ(2, reader.result());
    }
    fclose(in);
}

}  // namespace

// A member cut off right after a flush: everything before the cut was
// decodable, whatever pieces the reader hands it out in.
TEST(GzipReader, HandsOutAllOfACutMemberInPiecesOfAnySize)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "10.0.0." + std::to_string(i % 250) + " - - [14/Sep/2025:08:00:00 +0000] \"GET /" +
                std::to_string(i) + " HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n";
    z_stream s;
    memset(&s, 0, sizeof s);
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    ASSERT_EQ(Z_OK, deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY));
    std::string packed(text.size() + 1024, '\0');
    s.next_in = reinterpret_cast<Bytef *>(text.data());
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef *>(packed.data());
    s.avail_out = static_cast<uInt>(packed.size());
    // The sync flush brings out all the text up to a byte boundary but writes neither a final
    // block nor a trailer, so the member stops there unfinished.
    ASSERT_EQ(Z_OK, deflate(&s, Z_SYNC_FLUSH));
    packed.resize(s.total_out);
    deflateEnd(&s);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
        FILE *in = tmpfile();
        fwrite(packed.data(), 1, packed.size(), in);
        rewind(in);
        GzipReader reader(in);
        std::string out;
        std::string buffer(piece, '\0');
        size_t n;
        while ((n = reader.read(buffer.data(), piece)) > 0)
            out.append(buffer.data(), n);
        // The reader outlives the file here: result() and the destructor use only the reader's own
        // state.
        fclose(in);
        EXPECT_EQ(0, reader.result()) << piece;
        EXPECT_EQ(text, out) << piece;
    }
}

namespace {

struct Read {
    std::string text;
    int result;
    bool cut;
};

// piece must be above 0, because a read with no capacity returns 0 at once and would look like the
// end.
Read
read_all(const std::string &file, size_t piece)
{
    FILE *in = tmpfile();
    fwrite(file.data(), 1, file.size(), in);
    rewind(in);
    GzipReader reader(in);
    Read r;
    std::string buffer(piece, '\0');
    size_t n;
    while ((n = reader.read(buffer.data(), piece)) > 0)
        r.text.append(buffer.data(), n);
    r.result = reader.result();
    r.cut = reader.cut_off();
    fclose(in);
    return r;
}

// One damaged file, with the name shown when a check fails and the result expected of the reader.
struct Damage {
    const char *what;
    std::string file;
    int result;
};

TEST(GzipReader, GivesOfADamagedMemberWhatZlibGivesInPiecesOf64KiB)
{
    std::string text;
    // Well over the 1 MiB held back, so text goes out before damage near the end is known. With
    // the wrong CRC, eleven pieces make 2883584 bytes decoded and 1835008 released; the zlib pass
    // must then skip those 1835008 and go on behind them.
    for (int i = 0; text.size() < 3000000; i++)
        text += std::to_string(i * 7919) + " " + TEXT;
    std::string first;
    // At most 84 bytes a line, so under 756000 in all and less than is held back: nothing of this
    // member goes out before its trailer is checked.
    for (int i = 0; i < 9000; i++)
        first += "first " + std::to_string(i) + " " + TEXT;
    std::string packed = gzip(text, 6);
    std::string head = gzip(first, 6);
    // A gzip trailer is four bytes of CRC and then four of length, so from_end 8 overwrites the
    // CRC and 4 the length.
    auto patched = [](std::string file, size_t from_end, const std::string &bytes) {
        file.replace(file.size() - from_end, bytes.size(), bytes);
        return file;
    };
    auto flipped = [](std::string file, size_t at) {
        file[at] = static_cast<char>(file[at] ^ 0x40);
        return file;
    };
    // Input that merely stops gives 0, contradicting bytes give 3. In the last case decoding ends
    // with the damaged first member, so the sound one behind it adds nothing.
    const Damage cases[] = {
        {"wrong CRC", patched(packed, 8, std::string(4, '\0')), 3},
        {"wrong length", patched(packed, 4, "\x01\x02\x03\x04"), 3},
        {"cut in the trailer", packed.substr(0, packed.size() - 3), 0},
        {"cut in the middle", packed.substr(0, packed.size() / 2), 0},
        {"cut early", packed.substr(0, 70000), 0},
        {"damaged in the middle", flipped(packed, packed.size() / 2), 3},
        {"second member with a wrong CRC", head + patched(packed, 8, std::string(4, '\0')), 3},
        {"second member cut", head + packed.substr(0, packed.size() / 3), 0},
        {"first member with a wrong CRC", patched(head, 8, std::string(4, '\0')) + packed, 3},
    };
    for (const Damage &c : cases) {
        bool cut = false;
        std::string want = inflate_in_pieces(c.file, &cut);
        for (size_t piece : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
            Read r = read_all(c.file, piece);
            EXPECT_EQ(c.result, r.result) << c.what << ", piece " << piece;
            EXPECT_EQ(cut, r.cut) << c.what << ", piece " << piece;
            EXPECT_EQ(want.size(), r.text.size()) << c.what << ", piece " << piece;
            // Compared as a plain truth value, because EXPECT_EQ would print megabytes of text on
            // a mismatch.
            EXPECT_TRUE(want == r.text) << c.what << ", piece " << piece;
        }
    }
}

TEST(GzipReader, TellsWhetherTheDataBrokeOffInsideAMemberThatGaveText)
{
    std::string one = gzip("first\nsecond");
    // Dropping the last 8 bytes removes just the trailer: the text comes out whole, yet its member
    // never ended, so it counts as cut. A next member that stops in its header gave no text and
    // does not.
    const struct {
        const char *what;
        std::string file;
        bool cut;
    } cases[] = {
        {"a whole member", one, false},
        {"garbage after a whole member", one + "garbage", false},
        {"the next member cut in its header", one + gzip("third\n").substr(0, 5), false},
        {"a member without its trailer", one.substr(0, one.size() - 8), true},
        {"an empty file", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.cut, read_all(c.file, 4096).cut) << c.what;
}

}  // namespace
