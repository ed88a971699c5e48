#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "annotate/annotator.h"
#include "console/console_input.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"
#include "input/store/entry_block.h"
#include "input/store/entry_store.h"
#include "input/read/log_loader.h"
#include "input/format/line_parser.h"
#include "verbose.h"

namespace {

// The loader's worker threads live on after a load; a death test that forked
// the process would leave the child with their traces but not the threads, so
// every death test runs in a fresh process instead.
class FreshDeathTests : public testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

testing::Environment *const fresh_death_tests = testing::AddGlobalTestEnvironment(new FreshDeathTests);

// A refused first line makes the loader look for a hint in the machine's
// nginx configuration; the tests never read it, and a test of the hint names
// a file of its own.
class NoMachineNginxConf : public testing::Environment {
public:
    void SetUp() override { setenv("QUENDRIL_NGINX_CONF", "/dev/null/nginx.conf", 1); }
};

testing::Environment *const no_machine_nginx_conf = testing::AddGlobalTestEnvironment(new NoMachineNginxConf);

// The tests run as the program does: every line labelled by the annotator,
// and a time range with warnings asked about on the console.
class AnnotatedLoads : public testing::Environment {
public:
    void SetUp() override
    {
        set_entry_labeller(annotation_labeller());
        set_time_range_answer(read_yes_no_answer);
    }
};

testing::Environment *const annotated_loads = testing::AddGlobalTestEnvironment(new AnnotatedLoads);

}  // namespace

std::string
read_back_and_close(FILE *f)
{
    fflush(f);
    rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

namespace {

// Runs fn with stream sent to a temporary file; returns what went there.
std::string
capture_stream(FILE *stream, const std::function<void()> &fn)
{
    fflush(stream);
    FILE *tmp = tmpfile();
    int saved = dup(fileno(stream));
    dup2(fileno(tmp), fileno(stream));
    fn();
    fflush(stream);
    dup2(saved, fileno(stream));
    close(saved);
    return read_back_and_close(tmp);
}

}  // namespace

std::string
capture_stdout(const std::function<void()> &fn)
{
    return capture_stream(stdout, fn);
}

std::string
capture_stderr(const std::function<void()> &fn)
{
    return capture_stream(stderr, fn);
}

std::vector<std::string>
sorted_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string
with_stdin(const std::string &input, const std::function<void()> &fn)
{
    FILE *tmp = tmpfile();
    fwrite(input.data(), 1, input.size(), tmp);
    fflush(tmp);
    rewind(tmp);
    int saved = dup(fileno(stdin));
    dup2(fileno(tmp), fileno(stdin));
    // Drop anything stdio buffered or remembered from an earlier feed. glibc
    // serves a seek that lands inside its buffer from that buffer, which still
    // holds the earlier feed; a seek far beyond any buffer makes it discard
    // the buffer and move the new descriptor, and the second seek starts the
    // new feed at its first byte.
    clearerr(stdin);
    fseek(stdin, 1L << 40, SEEK_SET);
    fseek(stdin, 0, SEEK_SET);
    std::string out = capture_stdout(fn);
    clearerr(stdin);
    dup2(saved, fileno(stdin));
    close(saved);
    fclose(tmp);
    clearerr(stdin);
    return out;
}

std::string
make_temp_dir()
{
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quendril_test_XXXXXX";
    std::string buf = tmpl;
    if (!mkdtemp(buf.data()))
        abort();
    return buf;
}

void
write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string
gzip(const std::string &text, int level)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    deflateInit2(&s, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, text.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::string
inflate_in_pieces(const std::string &file, bool *cut)
{
    const size_t piece = 65536;
    std::string out;
    size_t start = 0;
    *cut = false;
    while (start < file.size()) {
        z_stream s;
        memset(&s, 0, sizeof s);
        EXPECT_EQ(Z_OK, inflateInit2(&s, 31));
        size_t at = start;
        size_t given = 0;
        int ret = Z_OK;
        std::string room(piece, '\0');
        bool failed = false;
        while (ret != Z_STREAM_END && !failed && at < file.size()) {
            size_t n = std::min(piece, file.size() - at);
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.data() + at));
            s.avail_in = static_cast<uInt>(n);
            at += n;
            do {
                s.next_out = reinterpret_cast<Bytef *>(room.data());
                s.avail_out = static_cast<uInt>(piece);
                ret = inflate(&s, Z_NO_FLUSH);
                if (ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR || ret == Z_MEM_ERROR || ret == Z_NEED_DICT) {
                    failed = true;
                    break;
                }
                out.append(room.data(), piece - s.avail_out);
                given += piece - s.avail_out;
            } while (s.avail_out == 0 && ret != Z_STREAM_END);
        }
        size_t used = s.total_in;
        inflateEnd(&s);
        if (ret != Z_STREAM_END) {
            *cut = given > 0;
            break;
        }
        start += used;
    }
    return out;
}

std::string
read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void
reset_run_state()
{
    capture_stdout([] {
        cleanup_memory();
        allocate_initial_memory();
    });
    memset(&filters, 0, sizeof filters);
    suspicious_patterns_count = 0;
    flag_verbose = 0;
    set_format_chooser(nullptr);
}

void
load_lines(const std::string &text, bool annotate)
{
    capture_stdout([&] {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            line += '\n';
            mem_expand_dynamically();
            if (parse_simple_log_line(line.c_str(), total_entries, "test.log") != 1)
                continue;
            if (annotate) {
                // The loader labels each entry as it parses it.
                ParsedLine fields;
                parse_log_fields(line.c_str(), line.size(), fields);
                uint32_t rules = match_annotation_rules(fields);
                EntryBuilder::set_rules(store_entry_for_edit(total_entries), rules);
                suspicious_patterns_count += count_rule_hits(rules);
            }
            total_entries++;
        }
        if (annotate)
            annotate_suspicious_entries();
    });
}

void
set_entry_status_code(int index, int32_t value)
{
    EntryBuilder::set_status_code(store_entry_for_edit(index), value);
}

void
set_entry_bytes_sent(int index, int32_t value)
{
    EntryBuilder::set_bytes_sent(store_entry_for_edit(index), value);
}

void
set_entry_time(int index, LogTime value)
{
    EntryBuilder::set_time(store_entry_for_edit(index), value);
}

namespace {

// Texts handed to entries by tests; they must outlive every store.
const char *
kept_text(const std::string &text)
{
    static std::deque<std::string> texts;
    return texts.emplace_back(text).c_str();
}

}  // namespace

void
set_entry_annotation(int index, const std::string &text)
{
    EntryBuilder::set_annotation(store_entry_for_edit(index), kept_text(text));
}

int
add_entry_fields(const EntryFields &f)
{
    auto cut = [](const std::string &text, size_t width) { return std::min(text.size(), width - 1); };
    ParsedLine fields{};
    fields.ip_address = f.ip.c_str();
    fields.ip_address_length = cut(f.ip, IP_ADDRESS_WIDTH);
    fields.method = f.method.c_str();
    fields.method_length = cut(f.method, METHOD_WIDTH);
    fields.url_path = f.url.c_str();
    fields.url_path_length = cut(f.url, URL_PATH_WIDTH);
    fields.referrer = f.referrer.c_str();
    fields.referrer_length = cut(f.referrer, REFERRER_WIDTH);
    fields.user_agent = f.user_agent.c_str();
    fields.user_agent_length = cut(f.user_agent, USER_AGENT_WIDTH);
    fields.status_code = f.status;
    fields.time = f.time;
    fields.zone_offset = NO_ZONE_OFFSET;
    char *text = const_cast<char *>(kept_text(std::string(entry_text_size(fields), '\0')));
    capture_stdout(mem_expand_dynamically);
    Entry e = EntryBuilder::make(fields, text, "test.log", "2025-01-01 00:00:00", 0);
    store_put(total_entries, e);
    set_entry_annotation(total_entries, f.annotation.substr(0, ANNOTATION_WIDTH - 1));
    return total_entries++;
}
