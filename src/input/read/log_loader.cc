// The load is one pipeline of three stages: the reader (block_reader.cc)
// walks the files in order and cuts them into blocks of whole lines, any
// number of threads parse and annotate the blocks, and one committer takes
// them in reading order, grows the nominal
// capacity entry by entry and prints every message. All output goes through
// the committer, so what is printed, and in what order, is what reading the
// lines one by one on one thread prints.
//
// A gzip file is decoded straight into the blocks, with threads to spare on
// a thread of its own ahead of the reader. Its warning about damaged data
// belongs before anything its lines print, yet is known only at its end: the
// committer holds back that file's output until then.
#include "input/read/log_loader.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_pipeline.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "input/read/block_reader.h"
#include "input/store/entry_labels.h"
#include "input/store/entry_store.h"
#include "input/format/format_choice.h"
#include "input/format/json_line.h"
#include "input/format/line_parser.h"
#include "input/format/log_format_match.h"
#include "input/read/auto_format_files.h"
#include "input/read/load_progress.h"
#include "input/read/refused_line.h"
#include "input/store/terminal_text.h"
#include "input/read/thread_budget.h"
#include "input/store/thread_handover.h"
#include "verbose.h"

namespace {

FormatChooser format_chooser;
bool skip_malformed = false;
int64_t skipped_line_count = 0;

// How many skipped lines of a file are named one by one.
const size_t SKIPPED_LINES_NAMED = 10;

// A text for standard error, escaped when that is a terminal.
std::string
shown_on_stderr(const std::string &text)
{
    return isatty(STDERR_FILENO) ? escape_control_bytes(text) : text;
}

// Reads one line into fields with the formats of its file, the first that
// matches it, or with the built-in parser when there are none. False when
// nothing reads it; result then says why the built-in parser refused it.
inline bool
read_line(const FormatList *formats, const char *line, size_t length, ParsedLine &fields, ParseResult &result)
{
    if (formats == nullptr) {
        result = parse_log_fields(line, length, fields);
        return result == PARSE_OK;
    }
    FormatMismatch miss;
    for (const LogFormat &f : *formats)
        if (match_log_format(f, line, length, fields, miss))
            return true;
    return false;
}

// The parsing stage: every line of a batch becomes an entry, until the first
// malformed one. Each batch is parsed by one thread and touches nothing
// shared but the text tables, which lock for themselves.
void
parse_batch(Batch &b, EntrySink &sink)
{
    thread_local std::vector<ParsedLine> lines;
    thread_local std::vector<uint32_t> rules;
    thread_local std::vector<const char *> annotations;
    const EntryLabeller &labeller = entry_labeller();
    lines.clear();
    rules.clear();
    annotations.clear();
    size_t text_size = 0;
    const char *data = b.data.get();
    const FormatList *formats = b.formats.get();
    // A JSON log may hold empty lines between its objects.
    const bool json_log = formats != nullptr && !formats->empty() && formats->front().reading == READ_JSON;
    size_t pos = 0;
    while (pos < b.length) {
        const char *nl = static_cast<const char *>(memchr(data + pos, '\n', b.length - pos));
        size_t line_length = nl != nullptr ? static_cast<size_t>(nl - (data + pos)) + 1 : b.length - pos;
        if (json_log && is_blank_line(data + pos, line_length)) {
            b.lines++;
            pos += line_length;
            continue;
        }
        ParsedLine fields;
        ParseResult result = PARSE_OK;
        bool matched = read_line(formats, data + pos, line_length, fields, result);
        b.lines++;
        if (!matched && skip_malformed) {
            if (b.first_skipped.size() < SKIPPED_LINES_NAMED)
                b.first_skipped.emplace_back(b.lines - 1,
                                             std::string(data + pos, log_line_text_length(data + pos, line_length)));
            b.skipped++;
            pos += line_length;
            continue;
        }
        if (!matched) {
            b.error = result;
            b.mismatched = formats != nullptr;
            b.error_offset = pos;
            b.error_length = line_length;
            b.error_line = b.lines - 1;
            if (json_log)
                b.json_refusal =
                    json_refusal_text(read_json_line(*formats->front().json_keys, data + pos, line_length, fields));
            break;
        }
        lines.push_back(fields);
        EntryLabel label = labeller.label_of(fields, data + pos, line_length);
        rules.push_back(label.rules);
        annotations.push_back(label.text);
        b.rule_hits += labeller.hits_of(label.rules);
        text_size += entry_text_size(fields);
        pos += line_length;
    }
    if (lines.empty()) {
        b.block.entries.clear();
    } else {
        b.block.arena.reset(new char[text_size]);
        b.block.entries.resize(lines.size());
        char *text = b.block.arena.get();
        time_t last = static_cast<time_t>(-1);
        const char *stamp = nullptr;
        for (size_t i = 0; i < lines.size(); i++) {
            time_t now = time(nullptr);
            if (now != last) {
                stamp = parse_stamp_text(now);
                last = now;
            }
            b.block.entries[i] =
                EntryBuilder::make(lines[i], text, b.source_file, stamp, rules[i], annotations[i]);
            text += entry_text_size(lines[i]);
        }
    }
    // The lines themselves are no longer needed once their fields are
    // copied, except a malformed one, whose text the message shows.
    if (b.error == PARSE_OK && !b.mismatched)
        b.data.reset();
    sink.examine(b.block);
}

// The committing stage, in reading order.
class Committer {
public:
    Committer(EntrySink &sink, std::atomic<bool> &stop, std::atomic<const std::string *> &fatal_path)
        : sink_(sink), stop_(stop), fatal_path_(fatal_path)
    {
    }

    void take(Batch &b)
    {
        if (stopped_) {
            // Only the end of the file that held the fatal line matters now.
            if (b.ends_file && is_fatal_file(b))
                end_file(b);
            return;
        }
        emit(b.before);
        if (b.begins_file) {
            hold_ = b.is_gzip;
            file_count_ = 0;
            file_lines_ = 0;
            file_skipped_ = 0;
            file_named_ = 0;
        }
        if (b.out_of_memory) {
            // Memory ran out while the block was read or parsed: the run
            // ends as when the store cannot grow, after everything before.
            held_ += expansion_failure_text();
            stop_without_line(b);
        }
        commit_entries(b);
        if (!stopped_)
            tell_skipped(b);
        bool refused = b.mismatched || b.error != PARSE_OK;
        if (!stopped_ && refused) {
            // Room is made before a line is parsed, so a full store grows
            // for the refused line too, and may fail to instead.
            if (expand_for_next_entry(held_)) {
                int64_t line_number = file_lines_ + static_cast<int64_t>(b.error_line) + 1;
                const char *line = b.data.get() + b.error_offset;
                if (b.json_refusal != nullptr) {
                    fatal_ = json_refusal_message(b, line, line_number);
                } else if (b.mismatched) {
                    fatal_ = format_mismatch_text(*b.formats, line, b.error_length, *b.path, line_number);
                } else {
                    fatal_ = parse_error_text(b.error, line, b.error_length);
                    fatal_where_ = format_text("ERROR: Unerwartetes Log-Format in Datei '%s', Zeile %lld.\n",
                                               shown_on_stderr(*b.path).c_str(),
                                               static_cast<long long>(line_number));
                    // A file whose very first line is refused may be in
                    // another format: the hint is looked for once the
                    // pipeline has stopped.
                    if (b.begins_file && b.error_offset == 0) {
                        refused_first_line_.assign(b.data.get(), b.error_length);
                        refused_file_ = *b.path;
                    }
                }
            }
            stop(b);
        }
        file_lines_ += static_cast<int64_t>(b.lines);
        if (b.ends_file && (!stopped_ || is_fatal_file(b)))
            end_file(b);
        else if (!hold_)
            flush();
        if (!stopped_)
            progress_tick(total_entries);
    }

    // The text that ends the run, printed once the pipeline has stopped;
    // empty when the load ended normally.
    const std::string &fatal() const { return fatal_; }
    // The line for standard error that names where the built-in format
    // refused the line of fatal(); empty for any other end.
    const std::string &fatal_where() const { return fatal_where_; }
    // What the committer holds back and has not printed yet.
    const std::string &held() const { return held_; }
    // The first line of a file that the built-in format refused, and that
    // file; empty when the run did not end at such a line.
    const std::string &refused_first_line() const { return refused_first_line_; }
    const std::string &refused_file() const { return refused_file_; }
    bool stopped() const { return stopped_; }

private:
    void emit(const std::string &text)
    {
        if (text.empty())
            return;
        if (hold_) {
            held_ += text;
        } else {
            progress_clear();
            fputs(text.c_str(), stdout);
        }
    }

    void flush()
    {
        if (held_.empty())
            return;
        progress_clear();
        fputs(held_.c_str(), stdout);
        // The progress line is drawn on standard error right after: what
        // stands before it must be on the screen first.
        fflush(stdout);
        held_.clear();
    }

    // The skipped lines of the batch: the first few of each file by file
    // and line number, on standard error as they come.
    void tell_skipped(const Batch &b)
    {
        if (b.skipped == 0)
            return;
        for (const auto &[index, text] : b.first_skipped) {
            if (file_named_ >= SKIPPED_LINES_NAMED)
                break;
            file_named_++;
            // What stands on standard output before it belongs there first.
            flush_for_stderr();
            fprintf(stderr, "WARNING: Überspringe fehlerhafte Zeile %s:%lld: %s\n", shown_on_stderr(*b.path).c_str(),
                    static_cast<long long>(file_lines_ + static_cast<int64_t>(index) + 1),
                    shown_on_stderr(text).c_str());
        }
        file_skipped_ += b.skipped;
        skipped_line_count += b.skipped;
    }

    void flush_for_stderr()
    {
        if (!hold_)
            flush();
        fflush(stdout);
    }

    void stop(const Batch &b)
    {
        stopped_ = true;
        fatal_path_.store(b.path, std::memory_order_release);
        stop_.store(true, std::memory_order_release);
    }

    // Memory ran out: the run ends as when the store cannot grow, and no
    // line of the batch is told as refused.
    void stop_without_line(Batch &b)
    {
        b.error = PARSE_OK;
        b.mismatched = false;
        stop(b);
    }

    // A JSON line that is no object, or has no time: one line naming the
    // file and the line's number, and the line as read.
    static std::string json_refusal_message(const Batch &b, const char *line, int64_t line_number)
    {
        std::string text = format_text("ERROR: Ungültige JSON-Zeile in Datei '%s', Zeile %lld: %s.\n",
                                       shown_text(*b.path).c_str(), static_cast<long long>(line_number),
                                       b.json_refusal);
        text += "Logeintrag: ";
        append_shown_line(text, line, b.error_length);
        text += '\n';
        return text;
    }

    // Set by this committer alone, so read here without ordering.
    bool is_fatal_file(const Batch &b) const { return b.path == fatal_path_.load(std::memory_order_relaxed); }

    void commit_entries(Batch &b)
    {
        size_t n = b.block.entries.size();
        if (n == 0)
            return;
        int32_t first = total_entries;
        size_t counted = 0;
        for (; counted < n; counted++) {
            if (!expand_for_next_entry(held_)) {
                // The expansion failure's lines are already in held_.
                fatal_.clear();
                b.block.entries.resize(counted);
                stop_without_line(b);
                break;
            }
            total_entries++;
        }
        file_count_ += static_cast<int>(counted);
        if (stopped_)
            return;
        entry_labeller().count_block(b.block, b.rule_hits);
        try {
            sink_.commit(b.block, first);
        } catch (const std::bad_alloc &) {
            held_ += expansion_failure_text();
            stop_without_line(b);
        }
    }

    void end_file(Batch &b)
    {
        std::string warning;
        if (b.is_gzip && (b.gzip_result != 0 || b.read_failed))
            warning = format_text(
                "WARNING: Datei %s konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.\n",
                shown_text(*b.path).c_str());
        else if (b.read_failed && !stopped_)
            // A read after the fatal line was never the run's to make.
            warning = format_text(
                "WARNING: Datei %s konnte nicht vollständig gelesen werden, nur der lesbare Teil wird geladen.\n",
                shown_text(*b.path).c_str());
        // The unpacking warning comes right after the file's first line; a
        // failed read is told where it happened, after what was loaded.
        if (b.is_gzip)
            held_ = warning + held_;
        else
            held_ += warning;
        hold_ = false;
        if (!stopped_) {
            if (b.is_gzip)
                held_ += format_text(" -> %d Einträge aus dieser Datei geladen.\n", file_count_);
            else
                held_ += format_text("  -> %d Einträge aus dieser Datei geladen.\n", file_count_);
        }
        flush();
        if (file_skipped_ > 0) {
            fflush(stdout);
            fprintf(stderr, "WARNING: %lld fehlerhafte Zeilen in %s übersprungen.\n",
                    static_cast<long long>(file_skipped_), shown_on_stderr(*b.path).c_str());
        }
    }

    EntrySink &sink_;
    std::atomic<bool> &stop_;
    std::atomic<const std::string *> &fatal_path_;
    bool stopped_ = false;
    std::string fatal_, fatal_where_;
    std::string refused_first_line_, refused_file_;
    int64_t file_lines_ = 0;    // the file's lines in the batches before
    int64_t file_skipped_ = 0;  // and how many of them were skipped
    size_t file_named_ = 0;     // and named
    bool hold_ = false;
    std::string held_;
    int file_count_ = 0;
};

// The directory scan: every name in the system's order, each with what it
// prints or which file it reads. Returns false when the directory cannot be
// opened.
bool
scan_directory(const char *path, std::vector<Step> &steps)
{
    if (flag_verbose) {
        printf("DEBUG: Verzeichnis erkannt: %s\n", path);
        puts("DEBUG: Suche nach .log Dateien...");
    }
    DIR *dir = opendir(path);
    if (dir == nullptr) {
        printf("ERROR: Kann Verzeichnis '%s' nicht öffnen!\n", path);
        return false;
    }
    std::string base = path;
    if (!base.empty() && base.back() != '/')
        base += '/';
    int files = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        const char *name = entry->d_name;
        switch (directory_entry_of(name)) {
        case ENTRY_DOTS:
            steps.push_back({STEP_TEXT, format_text("WARNING: Überspringe Datei %s, unerwartete Dateisignatur\n", shown_text(name).c_str())});
            break;
        case ENTRY_ERROR_LOG:
            steps.push_back({STEP_TEXT, format_text("WARNING: Überspringe Datei %s, vermutlich Errorlog\n", shown_text(name).c_str()) +
                                            "INFO: Error-Logs werden in dieser Version nicht unterstützt.\n"});
            break;
        case ENTRY_PLAIN_LOG:
            // Joined whole: the system opens exactly the entry that was listed.
            steps.push_back({STEP_PLAIN, base + name});
            files++;
            break;
        case ENTRY_GZIP_LOG:
            steps.push_back({STEP_GZIP, base + name});
            files++;
            break;
        case ENTRY_OTHER: break;
        }
    }
    closedir(dir);
    if (files == 0) {
        steps.push_back({STEP_TEXT, "WARNING: Keine .log Dateien im Verzeichnis gefunden.\n"
                                    "    Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren\n"});
    } else {
        steps.push_back({STEP_TEXT, format_text("INFO: Insgesamt %d .log Dateien verarbeitet.\n", files)});
    }
    return true;
}

// Runs the pipeline over the steps. Returns false when the run must end;
// fatal then holds what is still to be printed.
bool
run_pipeline(std::vector<Step> steps, EntrySink &sink, std::string &fatal, std::string &fatal_where)
{
    std::atomic<bool> stop{false};
    std::atomic<const std::string *> fatal_path{nullptr};
    std::atomic<uint64_t> committed{0};
    progress_begin();
    // A thread that allocates gets a malloc arena of its own, which reserves
    // 64 MiB of address space: under an address-space limit a few of those
    // leave no room for the next thread's stack, and a thread that cannot
    // start ends the process. There the threads share two arenas; without a
    // limit they keep their own, which is faster.
    struct rlimit address_space;
    if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 2);
    // One thread reads, the others parse; with threads to spare, up to two
    // gzip files are decoded ahead beside them. Fewer when the system will
    // not start that many.
    ThreadBudget budget = plan_threads(load_thread_count(), 2);
    int threads = budget.threads;
    size_t decoders = budget.decoders;
    Reader reader(std::move(steps), stop, fatal_path, committed, decoders);
    Committer committer(sink, stop, fatal_path);
    limit_pool_threads(threads);
    // Enough blocks in flight to keep every thread busy while the committer
    // waits for the next one in order, and few enough to bound memory.
    size_t tokens = static_cast<size_t>(threads) * 2;
    // What the pipeline orders, told to the race check: this thread's set-up
    // before every stage, each serial stage's calls one after the other, a
    // token's stages in turn, and every stage before the pipeline returns.
    static const char started = 0;
    static const char ended = 0;
    using oneapi::tbb::filter_mode;
    auto read_stage = oneapi::tbb::make_filter<void, Batch *>(
        filter_mode::serial_in_order, [&](oneapi::tbb::flow_control &fc) -> Batch * {
            mark_taken_over(&started);
            mark_taken_over(&reader);
            Batch *b = reader.next();
            if (b == nullptr)
                fc.stop();
            else
                mark_handed_over(b);
            mark_handed_over(&reader);
            mark_handed_over(&ended);
            return b;
        });
    auto parse_stage = oneapi::tbb::make_filter<Batch *, Batch *>(filter_mode::parallel, [&](Batch *b) {
        mark_taken_over(&started);
        mark_taken_over(b);
        for (Batch *part = b; part != nullptr; part = part->more.get()) {
            if (part->length == 0 || stop.load(std::memory_order_relaxed))
                continue;
            try {
                parse_batch(*part, sink);
            } catch (const std::bad_alloc &) {
                // The committer tells it when the block's turn comes.
                part->block.entries.clear();
                part->block.arena.reset();
                part->error = PARSE_OK;
                part->out_of_memory = true;
            }
        }
        mark_handed_over(b);
        mark_handed_over(&ended);
        return b;
    });
    auto commit_stage = oneapi::tbb::make_filter<Batch *, void>(filter_mode::serial_in_order, [&](Batch *b) {
        mark_taken_over(&started);
        mark_taken_over(&committer);
        mark_taken_over(b);
        std::unique_ptr<Batch> owned(b);
        size_t parts = 0;
        for (Batch *part = b; part != nullptr; part = part->more.get()) {
            committer.take(*part);
            parts++;
        }
        // The reader may wait for this before it opens what could block.
        committed.fetch_add(parts, std::memory_order_release);
        mark_handed_over(&committer);
        mark_handed_over(&ended);
    });
    mark_handed_over(&started);
    try {
        oneapi::tbb::parallel_pipeline(tokens, read_stage & parse_stage & commit_stage);
    } catch (const std::bad_alloc &) {
        mark_taken_over(&ended);
        // Memory ran out where no block could tell it: the run ends as when
        // the store cannot grow, after what the committer holds.
        progress_end();
        fatal = committer.held() + expansion_failure_text();
        return false;
    }
    mark_taken_over(&ended);
    progress_end();
    fatal = committer.fatal();
    fatal_where = committer.fatal_where();
    if (!committer.refused_first_line().empty()) {
        const std::string &line = committer.refused_first_line();
        const std::string &file = committer.refused_file();
        // A JSON log may begin with an empty line: its first lines tell
        // whether auto reads it.
        std::string sample;
        if (is_blank_line(line.data(), line.size()))
            fputs((read_first_lines(file, sample) ? blank_first_line_hint(file, sample) : std::string()).c_str(),
                  stderr);
        else
            fputs(first_line_hint(file, line.data(), line.size()).c_str(), stderr);
    }
    return !committer.stopped();
}

}  // namespace

std::shared_ptr<const FormatList>
formats_for_file(const std::string &path)
{
    return format_chooser ? format_chooser(path) : nullptr;
}

void
set_format_chooser(FormatChooser chooser)
{
    format_chooser = std::move(chooser);
}

void
set_skip_malformed(bool skip)
{
    skip_malformed = skip;
}

bool
skips_malformed()
{
    return skip_malformed;
}

int64_t
skipped_lines()
{
    return skipped_line_count;
}

void
StoreSink::commit(EntryBlock &block, int32_t first_index)
{
    // Entries point into the arena, so it is kept first.
    if (block.arena)
        store_keep_arena(std::move(block.arena));
    int32_t index = first_index;
    for (const Entry &e : block.entries)
        store_put(index++, e);
}

void
load_log_file(const char *path)
{
    StoreSink sink;
    load_log_file_into(path, sink);
}

void
load_log_file_into(const char *path, EntrySink &sink)
{
    total_entries = 0;
    std::vector<Step> steps;
    if (is_directory(path)) {
        // A directory that cannot be opened ends the load here: no total
        // line and no annotation.
        if (!scan_directory(path, steps))
            return;
    } else {
        if (flag_verbose)
            printf("DEBUG: Einzelne Datei erkannt: %s\n", path);
        steps.push_back({strstr(path, ".gz") != nullptr ? STEP_GZIP : STEP_PLAIN, path});
    }
    std::string fatal, fatal_where;
    skipped_line_count = 0;
    if (!run_pipeline(std::move(steps), sink, fatal, fatal_where)) {
        fputs(fatal.c_str(), stdout);
        if (!fatal_where.empty()) {
            // After the message it belongs to, where both are one screen.
            fflush(stdout);
            fputs(fatal_where.c_str(), stderr);
        }
        cleanup_and_exit();
    }
    printf("INFO: Erfolgreich %d Einträge insgesamt geladen.\n", total_entries);
    if (flag_verbose && skip_malformed)
        printf("DEBUG: %lld fehlerhafte Zeilen übersprungen\n", static_cast<long long>(skipped_line_count));
    entry_labeller().loaded();
    if (flag_verbose)
        printf("DEBUG: Aktueller Speicherverbrauch: %lu Bytes für %d Einträge\n", store_bytes(max_entries),
               max_entries);
}

std::vector<std::string>
input_files_of(const char *input_path)
{
    if (!is_directory(input_path))
        return {input_path};
    std::vector<std::string> files;
    DIR *dir = opendir(input_path);
    if (dir == nullptr)
        return files;
    std::string base = input_path;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (struct dirent *entry = readdir(dir)) {
        DirectoryEntry kind = directory_entry_of(entry->d_name);
        if (kind == ENTRY_PLAIN_LOG || kind == ENTRY_GZIP_LOG)
            files.push_back(base + entry->d_name);
    }
    closedir(dir);
    return files;
}

void
load_log_file_beside(const char *input_path, EntrySink &sink, EntrySink *beside)
{
    if (beside == nullptr) {
        load_log_file_into(input_path, sink);
        return;
    }
    TeeSink tee(sink, *beside);
    load_log_file_into(input_path, tee);
}

int
is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

DirectoryEntry
directory_entry_of(const char *name)
{
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return ENTRY_DOTS;
    if (strstr(name, "error") != nullptr)
        return ENTRY_ERROR_LOG;
    if (is_log_file(name))
        return ENTRY_PLAIN_LOG;
    if (strstr(name, ".gz") != nullptr)
        return ENTRY_GZIP_LOG;
    return ENTRY_OTHER;
}

int
is_log_file(const char *name)
{
    if (name[0] == '.' || strstr(name, "error") != nullptr || strstr(name, ".gz") != nullptr)
        return 0;
    return strstr(name, ".log") != nullptr || strstr(name, "access") != nullptr ||
           strstr(name, "combined") != nullptr || strstr(name, "redirect") != nullptr;
}

int
load_thread_count()
{
    int cores = static_cast<int>(oneapi::tbb::info::default_concurrency());
    if (cores < 1)
        cores = 1;
    const char *setting = getenv("QUENDRIL_THREADS");
    if (setting == nullptr)
        return cores;
    char *end = nullptr;
    errno = 0;
    long n = strtol(setting, &end, 10);
    if (errno != 0 || end == setting || *end != '\0' || n < 1 || n > 1024) {
        fprintf(stderr, "WARNING: QUENDRIL_THREADS muss eine ganze Zahl von 1 bis 1024 sein, verwende %d Threads.\n",
                cores);
        return cores;
    }
    return static_cast<int>(n);
}
