// In-process benchmarks over one loaded corpus: counting with ten filters,
// the CSV export and the two top lists. The load itself is timed elsewhere
// (whole-process runs), so it happens once, before any benchmark.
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
#include "input/entry_store.h"
#include "input/line_parser.h"
#include "input/log_loader.h"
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

// Ten filters of several kinds: a status list, URL substrings, a method, an
// excluded user agent, a time range across midnight and the annotated slot.
bool
set_ten_filters()
{
    clear_filters();
    silence_stdout();
    parse_filter_argument("--status=200,304,404");
    parse_filter_argument("--url=/images/,.php,/blog/");
    parse_filter_argument("--method=get");
    parse_filter_argument("--useragent=!bot");
    parse_filter_argument("--timerange=*-*-*-22-00-00:*-*-*-06-00-00");
    parse_filter_argument("--annotated=!true");
    restore_stdout();
    return filter_total() == 10;
}

void
bm_count_ten_filters(benchmark::State &state)
{
    if (!set_ten_filters()) {
        state.SkipWithError("the ten filters were not all accepted");
        return;
    }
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
bm_count_no_filter(benchmark::State &state)
{
    clear_filters();
    int passing = 0;
    for (auto _ : state) {
        passing = count_filtered_entries();
        benchmark::DoNotOptimize(passing);
    }
    state.counters["passing"] = passing;
}

void
bm_export_all(benchmark::State &state)
{
    clear_filters();
    silence_stdout();
    for (auto _ : state)
        export_filtered_entries(EXPORT_NAME);
    restore_stdout();
    char path[128];
    snprintf(path, sizeof path, "%s.csv", EXPORT_NAME);
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size == 0)
        state.SkipWithError("the export wrote no file");
    else
        state.counters["bytes"] = static_cast<double>(st.st_size);
    unlink(path);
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

// The load's parts without reading the file or faulting pages in: every line
// of the corpus, already in memory, parsed again into its own (already
// backed) record. Leaves the entries unannotated; annotate_all restores them.
const char *corpus_path = nullptr;
std::string corpus_text;
std::vector<size_t> line_starts;

bool
read_corpus_lines()
{
    FILE *f = fopen(corpus_path, "r");
    if (f == nullptr)
        return false;
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t len;
    while ((len = getline(&line, &capacity, f)) != -1) {
        line_starts.push_back(corpus_text.size());
        corpus_text.append(line, static_cast<size_t>(len));
        corpus_text.push_back('\0');
    }
    free(line);
    fclose(f);
    return static_cast<int>(line_starts.size()) == total_entries;
}

void
bm_parse_all(benchmark::State &state)
{
    if (line_starts.empty() && !read_corpus_lines()) {
        state.SkipWithError("the corpus could not be read again");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < line_starts.size(); i++)
            parse_simple_log_line(corpus_text.data() + line_starts[i], static_cast<int>(i), corpus_path);
    }
}

void
bm_annotate_all(benchmark::State &state)
{
    int32_t hits_of_load = suspicious_patterns_count;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < total_entries; i++) {
            all_entries[i].annotated = 0;
            all_entries[i].annotation[0] = '\0';
        }
        suspicious_patterns_count = 0;
        state.ResumeTiming();
        silence_stdout();
        annotate_suspicious_entries();
        restore_stdout();
    }
    if (suspicious_patterns_count != hits_of_load)
        state.SkipWithError("annotating again found other hits than the load");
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
    configure(benchmark::RegisterBenchmark("count_ten_filters", bm_count_ten_filters));
    configure(benchmark::RegisterBenchmark("count_no_filter", bm_count_no_filter));
    configure(benchmark::RegisterBenchmark("export_all", bm_export_all)->Iterations(1));
    configure(benchmark::RegisterBenchmark("top_ips", bm_top_ips));
    configure(benchmark::RegisterBenchmark("top_user_agents", bm_top_user_agents));
    // These two rewrite the entries, so they come last, in this order.
    configure(benchmark::RegisterBenchmark("parse_all", bm_parse_all)->Iterations(1));
    configure(benchmark::RegisterBenchmark("annotate_all", bm_annotate_all)->Iterations(1));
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
