// One arbitrary line through the line parser and then the annotator. A line
// the parser refuses ends the run through the fatal end, which the fuzz build
// turns into ProcessEnded: the store has then been freed and is set up again.
#include <cstdint>
#include <cstring>
#include <string>

#include "annotate/annotator.h"
#include "fuzz_support.h"
#include "input/entry_store.h"
#include "input/line_parser.h"

namespace {

const char *const SOURCE_PATH = "/var/log/nginx/access.log";

void
expect_terminated(const char *field, size_t width, const char *what)
{
    if (memchr(field, '\0', width) == nullptr)
        fuzz_fail(what);
}

void
check_record(const LogEntry &e)
{
    expect_terminated(e.ip_address, sizeof e.ip_address, "ip_address not terminated within its width");
    expect_terminated(e.method, sizeof e.method, "method not terminated within its width");
    expect_terminated(e.url_path, sizeof e.url_path, "url_path not terminated within its width");
    expect_terminated(e.referrer, sizeof e.referrer, "referrer not terminated within its width");
    expect_terminated(e.user_agent, sizeof e.user_agent, "user_agent not terminated within its width");
    expect_terminated(e.source_file, sizeof e.source_file, "source_file not terminated within its width");
    expect_terminated(e.parsing_timestamp, sizeof e.parsing_timestamp, "parsing_timestamp not terminated");
    expect_terminated(e.annotation, sizeof e.annotation, "annotation not terminated within its width");
    if (e.status_code < 0 || e.bytes_sent < 0 || e.time.day < 0 || e.time.year < 0 || e.time.hour < 0 ||
        e.time.minute < 0 || e.time.second < 0)
        fuzz_fail("a number read from digits came out negative");
    if (e.time.month < 1 || e.time.month > 12)
        fuzz_fail("month outside 1..12");
    if (strcmp(e.method, "ATYPICAL") != 0) {
        size_t n = strlen(e.method);
        if (n == 0 || n > 9 || strspn(e.method, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != n)
            fuzz_fail("a method other than ATYPICAL must be one to nine ASCII letters");
        if (strpbrk(e.url_path, " \"") != nullptr)
            fuzz_fail("the target of a valid method ends at a space or a quote");
    }
    if (strchr(e.url_path, '"') != nullptr || strchr(e.referrer, '"') != nullptr ||
        strchr(e.user_agent, '"') != nullptr)
        fuzz_fail("a quote always ends a quoted field");
    if (strcmp(e.source_file, SOURCE_PATH) != 0)
        fuzz_fail("source_file must hold the path");
    if (strlen(e.parsing_timestamp) != 19 && strcmp(e.parsing_timestamp, "UNKNOWN") != 0)
        fuzz_fail("parsing_timestamp must be a 19-character time or UNKNOWN");
}

}  // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_silence_stdout();
    allocate_initial_memory();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // c_str() gives the NUL that ends the text; an embedded NUL ends it
    // earlier, as it would in a line read from a file.
    std::string line(reinterpret_cast<const char *>(data), size);
    if (all_entries == nullptr)
        allocate_initial_memory();
    total_entries = 0;
    suspicious_patterns_count = 0;
    try {
        if (parse_simple_log_line(line.c_str(), 0, SOURCE_PATH) != 1)
            fuzz_fail("parse_simple_log_line returned without filling the record");
    } catch (const ProcessEnded &end) {
        if (end.status != 1)
            fuzz_fail("a malformed line must end the run with status 1");
        if (all_entries != nullptr || total_entries != 0 || max_entries != 0)
            fuzz_fail("the fatal end must leave the store freed");
        allocate_initial_memory();
        return 0;
    }
    const LogEntry &e = all_entries[0];
    if (e.annotated != 0 || e.annotation[0] != '\0')
        fuzz_fail("a freshly parsed record must carry no annotation");
    check_record(e);
    total_entries = 1;
    annotate_suspicious_entries();
    check_record(all_entries[0]);
    if ((all_entries[0].annotated != 0) != (all_entries[0].annotation[0] != '\0'))
        fuzz_fail("annotated flag and annotation text disagree");
    total_entries = 0;
    return 0;
}
