// An arbitrary file through the loader. The first byte picks how the rest is
// offered (its value modulo 3), whether the loader runs verbose (its value
// divided by 3 is odd), as under -v, and the read-block size and thread count
// of the load (its value divided by 6, see LOAD_SETTINGS):
//   0: as a plain log file;
//   1: as a ".gz" file, the bytes as they are (mostly damaged gzip data);
//   2: gzip-compressed here, repeated and cut into several members, so the
//      line reader sees arbitrary text through the unpacker; the gzip
//      reader must then give back exactly the text that was compressed.
// Every load is run twice, as chosen and on one thread with the default
// block, and must print the same bytes both times: blocks and threads change
// nothing the operator sees. A finished load must hold one entry per line,
// each the fields the line parser finds in that line.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "annotate/annotator.h"
#include "fuzz_support.h"
#include "input/format/line_parser.h"
#include "input/read/gzip_reader.h"
#include "input/read/log_loader.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "run_as_program.h"
#include "verbose.h"

namespace {

std::string plain_path;
std::string gz_path;

// Small blocks put block boundaries inside lines, at every position of
// short inputs; 0 is the default block, larger than any input here.
constexpr size_t BLOCK_SIZES[] = {0, 1, 2, 3, 7, 64, 4096};
constexpr int BLOCK_CHOICES = sizeof BLOCK_SIZES / sizeof BLOCK_SIZES[0];
// Thread counts as QUENDRIL_THREADS gives them; null leaves it unset (the
// machine's cores).
const char *const THREAD_SETTINGS[] = {nullptr, "1", "2", "3", "4", "8", "16"};

struct LoadSetting {
    size_t block_size;
    const char *threads;
};

const LoadSetting ONE_THREAD_DEFAULT_BLOCK = {0, "1"};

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

// The whole text of the .gz file, read in pieces of an odd size: its result,
// and the text in unpacked.
int
unpack(std::string &unpacked)
{
    FILE *in = fopen(gz_path.c_str(), "rb");
    if (in == nullptr)
        fuzz_fail("cannot open the scratch file");
    int result;
    {
        GzipReader reader(in);
        char buf[4093];
        size_t n;
        unpacked.clear();
        while ((n = reader.read(buf, sizeof buf)) > 0)
            unpacked.append(buf, n);
        result = reader.result();
    }
    fclose(in);
    return result;
}

// The text of the .gz file as the loader takes it: what the reader gives,
// without the piece of a line after the last line break when the data broke
// off inside a member that had given text.
std::string
text_to_load()
{
    std::string unpacked;
    unpack(unpacked);
    FILE *in = fopen(gz_path.c_str(), "rb");
    if (in == nullptr)
        fuzz_fail("cannot open the scratch file");
    GzipReader reader(in);
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = reader.read(buf, sizeof buf)) > 0)
        text.append(buf, n);
    bool cut = reader.cut_off();
    fclose(in);
    if (text != unpacked)
        fuzz_fail("GzipReader gave different text to different piece sizes");
    if (cut)
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return text;
}

// The lines of text as the loader must cut them: each up to and with its
// line break, a last one without.
std::vector<std::string>
lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The capacity a store holding count entries has reached: 1000, then each
// time it is full the capacity times 1.1.
int32_t
capacity_for(int64_t count)
{
    int32_t capacity = 1000;
    while (capacity < count)
        capacity = static_cast<int32_t>(capacity * 1.1);
    return capacity;
}

bool
same_text(const char *stored, size_t stored_length, const char *parsed, size_t parsed_length)
{
    return stored_length == parsed_length && memcmp(stored, parsed, parsed_length) == 0 &&
           stored[stored_length] == '\0';
}

// Every entry of a finished load against the line parser's reading of its
// line, and the store's counters against the lines.
void
check_entries(const std::vector<std::string> &lines, const std::string &path)
{
    if (total_entries != static_cast<int32_t>(lines.size()))
        fuzz_fail("a finished load must hold one entry per line");
    if (max_entries != capacity_for(total_entries))
        fuzz_fail("the nominal capacity did not grow as the entries came");
    std::string source = path.substr(0, SOURCE_FILE_WIDTH - 1);
    int hits = 0;
    for (int32_t i = 0; i < total_entries; i++) {
        const std::string &line = lines[static_cast<size_t>(i)];
        ParsedLine f;
        if (parse_log_fields(line.data(), line.size(), f) != PARSE_OK)
            fuzz_fail("a finished load holds a line the parser refuses");
        const Entry &e = entry_at(i);
        if (!same_text(e.ip_address(), e.ip_address_length(), f.ip_address, f.ip_address_length) ||
            !same_text(e.method(), e.method_length(), f.method, f.method_length) ||
            !same_text(e.url_path(), e.url_path_length(), f.url_path, f.url_path_length) ||
            !same_text(e.referrer(), e.referrer_length(), f.referrer, f.referrer_length) ||
            !same_text(e.user_agent(), e.user_agent_length(), f.user_agent, f.user_agent_length))
            fuzz_fail("a stored text differs from the line's field");
        LogTime a = e.time(), b = f.time;
        if (e.status_code() != f.status_code || e.bytes_sent() != f.bytes_sent || a.day != b.day ||
            a.month != b.month || a.year != b.year || a.hour != b.hour || a.minute != b.minute ||
            a.second != b.second || e.zone_offset() != f.zone_offset)
            fuzz_fail("a stored number or time differs from the line's");
        uint32_t rules = match_annotation_rules(f);
        if (e.annotation_rules() != rules || strcmp(e.annotation(), annotation_text(rules)) != 0 ||
            e.annotated() != (rules != 0 ? 1 : 0))
            fuzz_fail("a stored entry carries other labels than its line's rules give");
        if (source != e.source_file())
            fuzz_fail("a stored entry names another source file");
        hits += count_rule_hits(rules);
    }
    if (suspicious_patterns_count != hits)
        fuzz_fail("the rule hits of the load differ from those of its lines");
}

// The first line the parser refuses, as the loader reports it; empty when
// every line parses.
std::string
first_refusal(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        ParsedLine f;
        ParseResult result = parse_log_fields(line.data(), line.size(), f);
        if (result != PARSE_OK)
            return parse_error_text(result, line.data(), line.size());
    }
    return std::string();
}

struct LoadRun {
    bool finished;
    std::string output;
};

// One load of path from a fresh store, with what it printed. The store is
// left as the load left it.
LoadRun
load(const std::string &path, const LoadSetting &setting)
{
    cleanup_memory();
    set_load_block_size(setting.block_size);
    if (setting.threads != nullptr)
        setenv("QUENDRIL_THREADS", setting.threads, 1);
    else
        unsetenv("QUENDRIL_THREADS");
    LoadRun run{true, std::string()};
    run.output = fuzz_capture_stdout([&] {
        allocate_initial_memory();
        suspicious_patterns_count = 0;
        fuzz_begin_tracking(false);
        try {
            load_log_file(path.c_str());
        } catch (const ProcessEnded &end) {
            if (end.status != 1)
                fuzz_fail("a malformed line must end the run with status 1");
            if (max_entries != 0 || total_entries != 0)
                fuzz_fail("the fatal end must leave the store freed");
            run.finished = false;
        }
        fuzz_end_tracking_expect_closed();
    });
    return run;
}

// Loads path as chosen and as the reference, compares the two, and checks a
// finished load against lines (when they are known).
void
load_and_check(const std::string &path, const LoadSetting &setting, const LoadSetting &reference,
               const std::vector<std::string> *lines)
{
    LoadRun expected = load(path, reference);
    LoadRun run = load(path, setting);
    if (run.finished != expected.finished || run.output != expected.output) {
        fprintf(stderr,
                "block size %zu, QUENDRIL_THREADS %s\n--- one thread, default block:\n%s\n--- as chosen:\n%s\n",
                setting.block_size, setting.threads != nullptr ? setting.threads : "(unset)",
                expected.output.c_str(), run.output.c_str());
        fuzz_fail("the load printed other text with another block size or thread count");
    }
    if (lines == nullptr)
        return;
    std::string refusal = first_refusal(*lines);
    if (run.finished != refusal.empty())
        fuzz_fail(run.finished ? "a load with a malformed line finished" : "a load of valid lines was ended");
    if (run.finished)
        check_entries(*lines, path);
    else if (run.output.find(refusal) == std::string::npos)
        fuzz_fail("an ended load must show the first malformed line");
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    fuzz_run_as_program();
    // Messages are compared with the lines as they are.
    set_stdout_is_terminal(0);
    // The hint after a refused first line reads no configuration of the
    // machine.
    setenv("QUENDRIL_NGINX_CONF", "/dev/null/nginx.conf", 1);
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
    int choice = data[0] / 6;
    LoadSetting setting = {BLOCK_SIZES[choice % BLOCK_CHOICES], THREAD_SETTINGS[choice / BLOCK_CHOICES]};
    const char *rest = reinterpret_cast<const char *>(data + 1);
    size_t rest_size = size - 1;
    if (mode == 0) {
        fuzz_write_file(plain_path.c_str(), rest, rest_size);
        std::vector<std::string> lines = lines_of(std::string(rest, rest_size));
        load_and_check(plain_path, setting, ONE_THREAD_DEFAULT_BLOCK, &lines);
    } else if (mode == 1) {
        fuzz_write_file(gz_path.c_str(), rest, rest_size);
        // The unpacker cuts its pieces the same way whatever is asked of it,
        // so even damaged or cut-off data give the same text to every block
        // size and thread count, and to every piece size.
        std::vector<std::string> lines = lines_of(text_to_load());
        load_and_check(gz_path, setting, ONE_THREAD_DEFAULT_BLOCK, &lines);
    } else {
        if (rest_size == 0)
            return 0;
        // The shape byte: how often the text repeats (to cross the
        // unpacker's buffers) and into how many members it is cut.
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
        std::string unpacked;
        if (unpack(unpacked) != 0)
            fuzz_fail("GzipReader refused well-formed gzip members");
        if (unpacked != text)
            fuzz_fail("GzipReader did not give back the compressed text");
        std::vector<std::string> lines = lines_of(text);
        load_and_check(gz_path, setting, ONE_THREAD_DEFAULT_BLOCK, &lines);
    }
    // Every input leaves a freed store behind, as every run does.
    cleanup_memory();
    set_load_block_size(0);
    return 0;
}
