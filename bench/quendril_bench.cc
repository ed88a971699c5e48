// In-process benchmarks over one loaded corpus: what the filter count, the
// CSV export and the two top lists cost on top of the load, with the bench's
// twelve filters and with a hundred, and the two parts of the load's work on
// one thread (parsing the lines, matching the annotation rules). The load
// itself is timed elsewhere (whole-process runs), so it happens once, before
// any benchmark.
//   QUENDRIL_CORPUS=FILE [QUENDRIL_BENCH_DIR=DIR] quendril_bench [benchmark flags]
// The export file is written into DIR (default /tmp) and removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "annotate/annotator.h"
#include "filter/filter_args.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/format/line_parser.h"
#include "input/read/log_loader.h"
#include "report/csv_export.h"
#include "report/top_lists.h"

namespace {

constexpr const char *EXPORT_NAME = "quendril_bench_export";

int saved_stdout = -1;
int null_output = -1;

// The program's own messages and reports would drown the results: they go
// to /dev/null while a benchmark runs, and the reporter gets stdout back.
void
silence_stdout()
{
    fflush(stdout);
    dup2(null_output, STDOUT_FILENO);
}

void
restore_stdout()
{
    fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
}

void
clear_filters()
{
    memset(&filters, 0, sizeof filters);
}

// The bench's twelve filters, of several kinds: a status list, URL
// substrings, two methods, two excluded user agents, a time range across
// midnight and the annotated slot. bench/filter_count.awk counts the same in
// the raw file, and run.sh passes the same arguments to -f.
const char *const TWELVE_FILTERS[] = {
    "--status=200,304,404",
    "--url=/images/,.php,/blog/",
    "--method=get,head",
    "--useragent=!bot,!spider",
    "--timerange=*-*-*-22-00-00:*-*-*-06-00-00",
    "--annotated=!true",
};

bool
set_filters(const std::vector<std::string> &arguments, int expected_total)
{
    clear_filters();
    silence_stdout();
    for (const std::string &argument : arguments)
        parse_filter_argument(argument.c_str());
    restore_stdout();
    return filter_total() == expected_total;
}

bool
set_twelve_filters()
{
    return set_filters(std::vector<std::string>(std::begin(TWELVE_FILTERS), std::end(TWELVE_FILTERS)), 12);
}

// A hundred URL exclusions that no entry matches, so that every entry is
// tried against all of them and every entry is exported.
bool
set_hundred_filters()
{
    std::string argument = "--url=";
    char item[16];
    for (int i = 0; i < 100; i++) {
        snprintf(item, sizeof item, "%s!/zz%02d/", i > 0 ? "," : "", i);
        argument += item;
    }
    return set_filters({argument}, 100);
}

void
count_with(benchmark::State &state, bool (*set)(), const char *refused)
{
    if (set != nullptr && !set()) {
        state.SkipWithError(refused);
        return;
    }
    if (set == nullptr)
        clear_filters();
    int passing = 0;
    for (auto _ : state) {
        passing = count_filtered_entries();
        benchmark::DoNotOptimize(passing);
    }
    state.counters["entries"] = total_entries;
    state.counters["passing"] = passing;
    clear_filters();
}

void
bm_count_twelve_filters(benchmark::State &state)
{
    count_with(state, set_twelve_filters, "the twelve filters were not all accepted");
}

void
bm_count_hundred_filters(benchmark::State &state)
{
    count_with(state, set_hundred_filters, "the hundred filters were not all accepted");
}

void
bm_count_no_filter(benchmark::State &state)
{
    count_with(state, nullptr, nullptr);
}

// The number of data rows of the export file, or -1 when it is missing.
long
exported_rows(const char *path)
{
    FILE *f = fopen(path, "r");
    if (f == nullptr)
        return -1;
    long lines = 0;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        for (size_t i = 0; i < n; i++)
            lines += buf[i] == '\n';
    fclose(f);
    return lines - 1;
}

void
export_with(benchmark::State &state, bool (*set)(), const char *refused)
{
    if (set != nullptr && !set()) {
        state.SkipWithError(refused);
        return;
    }
    if (set == nullptr)
        clear_filters();
    silence_stdout();
    for (auto _ : state)
        export_filtered_entries(EXPORT_NAME, nullptr);
    restore_stdout();
    clear_filters();
    char path[128];
    snprintf(path, sizeof path, "%s.csv", EXPORT_NAME);
    struct stat st;
    long rows = exported_rows(path);
    if (rows < 0 || stat(path, &st) != 0) {
        state.SkipWithError("the export wrote no file");
    } else {
        state.counters["bytes"] = static_cast<double>(st.st_size);
        state.counters["rows"] = static_cast<double>(rows);
    }
    unlink(path);
}

void
bm_export_all(benchmark::State &state)
{
    export_with(state, nullptr, nullptr);
}

void
bm_export_hundred_filters(benchmark::State &state)
{
    export_with(state, set_hundred_filters, "the hundred filters were not all accepted");
}

void
bm_top_ips(benchmark::State &state)
{
    clear_filters();
    silence_stdout();
    for (auto _ : state)
        show_top_x_ips();
    restore_stdout();
}

void
bm_top_user_agents(benchmark::State &state)
{
    clear_filters();
    silence_stdout();
    for (auto _ : state)
        show_top_user_agents();
    restore_stdout();
}

// The load's work without reading the file or keeping entries: every line
// of the corpus, already in memory, parsed on one thread, and the annotation
// rules matched against every parsed line on one thread.
const char *corpus_path = nullptr;
std::string corpus_text;
std::vector<size_t> line_starts;
std::vector<ParsedLine> parsed_lines;

bool
read_corpus_lines()
{
    FILE *f = fopen(corpus_path, "r");
    if (f == nullptr)
        return false;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        corpus_text.append(buf, n);
    fclose(f);
    for (size_t at = 0; at < corpus_text.size();) {
        line_starts.push_back(at);
        size_t nl = corpus_text.find('\n', at);
        at = nl == std::string::npos ? corpus_text.size() : nl + 1;
    }
    line_starts.push_back(corpus_text.size());
    return static_cast<int64_t>(line_starts.size()) - 1 == total_entries;
}

void
bm_parse_lines(benchmark::State &state)
{
    if (line_starts.empty() && !read_corpus_lines()) {
        state.SkipWithError("the corpus could not be read again");
        return;
    }
    size_t lines = line_starts.size() - 1;
    parsed_lines.resize(lines);
    size_t refused = 0;
    for (auto _ : state) {
        refused = 0;
        for (size_t i = 0; i < lines; i++)
            refused += parse_log_fields(corpus_text.data() + line_starts[i], line_starts[i + 1] - line_starts[i],
                                        parsed_lines[i]) != PARSE_OK;
    }
    if (refused != 0)
        state.SkipWithError("the parser refused lines of the corpus");
}

void
bm_match_rules(benchmark::State &state)
{
    if (parsed_lines.empty()) {
        state.SkipWithError("parse_lines did not run first");
        return;
    }
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const ParsedLine &fields : parsed_lines)
            hits += count_rule_hits(match_annotation_rules(fields));
    }
    if (hits != suspicious_patterns_count)
        state.SkipWithError("matching again found other hits than the load");
}

double
smallest(const std::vector<double> &v)
{
    double m = v.empty() ? 0 : v[0];
    for (double x : v)
        if (x < m)
            m = x;
    return m;
}

void
register_benchmarks()
{
    // Best of three repetitions: other work on the machine only ever adds time.
    auto configure = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", smallest);
    };
    configure(benchmark::RegisterBenchmark("count_twelve_filters", bm_count_twelve_filters));
    configure(benchmark::RegisterBenchmark("count_hundred_filters", bm_count_hundred_filters));
    configure(benchmark::RegisterBenchmark("count_no_filter", bm_count_no_filter));
    configure(benchmark::RegisterBenchmark("export_all", bm_export_all)->Iterations(1));
    configure(benchmark::RegisterBenchmark("export_hundred_filters", bm_export_hundred_filters)->Iterations(1));
    configure(benchmark::RegisterBenchmark("top_ips", bm_top_ips));
    configure(benchmark::RegisterBenchmark("top_user_agents", bm_top_user_agents));
    // match_rules works on what parse_lines parsed, so it comes after it.
    configure(benchmark::RegisterBenchmark("parse_lines", bm_parse_lines)->Iterations(1));
    configure(benchmark::RegisterBenchmark("match_rules", bm_match_rules)->Iterations(1));
}

}  // namespace

int
main(int argc, char **argv)
{
    const char *corpus = getenv("QUENDRIL_CORPUS");
    corpus_path = corpus;
    if (corpus == nullptr || access(corpus, R_OK) != 0) {
        fputs("quendril_bench: set QUENDRIL_CORPUS to a readable log file\n", stderr);
        return 2;
    }
    const char *dir = getenv("QUENDRIL_BENCH_DIR");
    if (chdir(dir != nullptr ? dir : "/tmp") != 0) {
        perror("quendril_bench: chdir");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    saved_stdout = dup(STDOUT_FILENO);
    null_output = open("/dev/null", O_WRONLY);
    if (saved_stdout < 0 || null_output < 0) {
        perror("quendril_bench");
        return 2;
    }
    silence_stdout();
    set_entry_labeller(annotation_labeller());
    allocate_initial_memory();
    load_log_file(corpus);
    restore_stdout();
    fprintf(stderr, "quendril_bench: %d entries loaded from %s\n", total_entries, corpus);
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    silence_stdout();
    cleanup_memory();
    restore_stdout();
    benchmark::Shutdown();
    return 0;
}
