// Each block is summed up on the thread that parsed it: per distinct key of
// the block one row, in the order the keys first turn up. The committer then
// adds a block's rows to the run's tables in reading order, so a key's first
// appearance in the tables is its first appearance in the load, and the
// serial part of the work grows with the distinct keys of a block, not with
// its lines. The tables hold one row per distinct key, as the top lists do.
//
// The timeline is kept by the minute while the span is short and merged into
// hours, then days, once the span outgrows what a finer step could show, so
// that it never holds more than about a thousand steps at once (days excepted,
// of which only those that occur are kept).
#include "report/report_sink.h"

#include <algorithm>
#include <memory>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_map>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/civil_date.h"
#include "report/flat_index.h"
#include "report/top_keys.h"

namespace {

constexpr int64_t MAX_STEPS = 200;

ReportTime
time_of(const Entry &e)
{
    LogTime t = e.time();
    ReportTime r;
    r.zone = e.zone_offset();
    r.seconds = days_from_civil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
                int64_t{t.minute} * 60 + t.second - zone_offset_seconds(r.zone);
    return r;
}

void
add_step(ReportStep &into, const ReportStep &step)
{
    into.requests += step.requests;
    into.flagged += step.flagged;
    into.client_errors += step.client_errors;
    into.server_errors += step.server_errors;
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++)
        into.hits[r] += step.hits[r];
}

void
widen(ReportTime &first, ReportTime &last, const ReportTime &t)
{
    if (!first.known() || t.seconds < first.seconds)
        first = t;
    if (!last.known() || t.seconds > last.seconds)
        last = t;
}

uint64_t
hash_of(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

uint64_t
hash_of(int64_t key)
{
    // The index takes the low bits: a full mix (splitmix64's), so that codes
    // and minutes that differ only in their high bits spread as well.
    uint64_t x = static_cast<uint64_t>(key) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// ---- what one block adds --------------------------------------------------

struct PartKey {
    std::string_view key;
    uint64_t hash = 0;
    int64_t requests = 0;
    int64_t flagged = 0;
    uint32_t rules = 0;
    bool cut = false;
    ReportTime first;
    ReportTime last;
};

struct PartStep {
    int64_t minute;
    ReportStep step;
};

struct PartFile {
    const char *source_file;
    int64_t loaded;
    int64_t passing;
};

// A flagged entry's path, copied once per block on the thread that parsed it,
// so that the run's tables take it over without copying it again.
struct PartPath {
    std::unique_ptr<const std::string> text;
    std::string_view view;  // of text, read without touching the string
    uint64_t hash;
    HeldText *held = nullptr;  // text's record, once the merge took it over
    bool cut = false;          // cut by the load in one of its entries
};

struct PartRule {
    int64_t hits = 0;
    ReportTime first;
    ReportTime last;
    // The numbers of the block's paths (BlockPart::paths) with their counts.
    std::vector<std::pair<uint32_t, int64_t>> paths;
};

struct BlockPart {
    std::vector<PartFile> files;
    // The offset of the block's first passing entry.
    int16_t first_zone = NO_ZONE_OFFSET;
    bool any_passing = false;
    int64_t passing = 0;
    int64_t flagged = 0;
    int64_t loaded_flagged = 0;
    int64_t rule_hits = 0;
    ReportTime first;
    ReportTime last;
    std::vector<PartKey> addresses;
    std::vector<PartKey> agents;
    std::vector<PartStep> steps;
    PartRule rules[ANNOTATION_RULE_COUNT];
    std::vector<PartPath> paths;
    // Texts the run's tables let go of while this part was merged.
    std::vector<std::unique_ptr<const std::string>> gone;
    std::vector<std::pair<int32_t, int64_t>> statuses;
    std::vector<std::pair<std::string_view, int64_t>> methods;
};

// Counts of distinct keys in order of first appearance, found by key.
template <typename Key>
class PartCounts {
public:
    explicit PartCounts(std::vector<std::pair<Key, int64_t>> &rows) : rows_(rows) {}
    void add(const Key &key)
    {
        size_t row = index_.find_or_add(
            hash_of(key), [&](size_t r) { return rows_[r].first == key; },
            [&] {
                rows_.emplace_back(key, 0);
                return rows_.size() - 1;
            });
        rows_[row].second++;
    }

private:
    std::vector<std::pair<Key, int64_t>> &rows_;
    FlatIndex index_;
};

void
count_key(std::vector<PartKey> &rows, FlatIndex &index, std::string_view key, bool cut, uint32_t rules,
          const ReportTime &t)
{
    uint64_t hash = hash_of(key);
    size_t at = index.find_or_add(
        hash, [&](size_t r) { return rows[r].key == key; },
        [&] {
            rows.emplace_back();
            rows.back().key = key;
            rows.back().hash = hash;
            return rows.size() - 1;
        });
    PartKey &row = rows[at];
    row.requests++;
    row.flagged += rules != 0;
    row.rules |= rules;
    row.cut = row.cut || cut;
    widen(row.first, row.last, t);
}

std::unique_ptr<BlockPart>
sum_block(const EntryBlock &block)
{
    auto part = std::make_unique<BlockPart>();
    bool all = !any_filter_active();
    FlatIndex address_index(1024);
    FlatIndex agent_index(256);
    std::unordered_map<int64_t, size_t> step_index;
    FlatIndex path_numbers(256);
    std::unordered_map<uint32_t, size_t> path_index[ANNOTATION_RULE_COUNT];
    PartCounts<int32_t> statuses(part->statuses);
    PartCounts<std::string_view> methods(part->methods);
    int64_t last_minute = INT64_MIN;
    size_t last_step = 0;
    for (const Entry &e : block.entries) {
        if (part->files.empty() || part->files.back().source_file != e.source_file())
            part->files.push_back({e.source_file(), 0, 0});
        part->files.back().loaded++;
        part->loaded_flagged += e.annotation_rules() != 0;
        if (!all && !entry_passes(e))
            continue;
        part->files.back().passing++;
        if (part->passing++ == 0) {
            part->any_passing = true;
            part->first_zone = e.zone_offset();
        }
        uint32_t rules = e.annotation_rules();
        ReportTime t = time_of(e);
        widen(part->first, part->last, t);

        int64_t minute = floor_div(t.seconds, 60);
        if (minute != last_minute) {
            auto [it, added] = step_index.try_emplace(minute, part->steps.size());
            if (added)
                part->steps.push_back({minute, {}});
            last_minute = minute;
            last_step = it->second;
        }
        ReportStep &step = part->steps[last_step].step;
        step.requests++;
        int32_t status = e.status_code();
        step.client_errors += status >= 400 && status < 500;
        step.server_errors += status >= 500 && status < 600;

        uint8_t cut = e.cut_fields();
        count_key(part->addresses, address_index, {e.ip_address(), e.ip_address_length()},
                  (cut & CUT_IP_ADDRESS) != 0, rules, t);
        count_key(part->agents, agent_index, {e.user_agent(), e.user_agent_length()},
                  (cut & CUT_USER_AGENT) != 0, rules, t);
        statuses.add(e.status_code());
        methods.add({e.method(), e.method_length()});

        if (rules == 0)
            continue;
        part->flagged++;
        step.flagged++;
        std::string_view path(e.url_path(), e.url_path_length());
        uint64_t path_hash = hash_of(path);
        auto number = static_cast<uint32_t>(path_numbers.find_or_add(
            path_hash, [&](size_t p) { return part->paths[p].view == path; },
            [&] {
                auto text = std::make_unique<const std::string>(path);
                std::string_view view = *text;
                part->paths.push_back({std::move(text), view, path_hash});
                return part->paths.size() - 1;
            }));
        part->paths[number].cut = part->paths[number].cut || (cut & CUT_URL_PATH) != 0;
        for (uint32_t bits = rules; bits != 0; bits &= bits - 1) {
            int r = __builtin_ctz(bits);
            part->rule_hits++;
            step.hits[r]++;
            PartRule &rule = part->rules[r];
            rule.hits++;
            widen(rule.first, rule.last, t);
            auto [it, added] = path_index[r].try_emplace(number, rule.paths.size());
            if (added)
                rule.paths.emplace_back(number, 0);
            rule.paths[it->second].second++;
        }
    }
    return part;
}

// ---- the run's tables ---------------------------------------------------

// Rows that own their keys, found by key, in order of first appearance.
template <typename Row>
class KeyTable {
public:
    KeyTable() : index_(1024) {}
    Row &at(std::string_view key) { return at(key, hash_of(key)); }
    Row &at(std::string_view key, uint64_t hash)
    {
        size_t row = index_.find_or_add(
            hash, [&](size_t r) { return rows_[r].first == key; },
            [&] {
                rows_.emplace_back();
                rows_.back().first.assign(key);
                return rows_.size() - 1;
            });
        return rows_[row];
    }
    const std::vector<Row> &rows() const { return rows_; }

private:
    std::vector<Row> rows_;
    FlatIndex index_;
};

struct KeyStats {
    std::string first;  // the key
    ReportKeyRow row;
};

// How many paths each rule keeps counts for: room for the common case of
// a few paths per rule, exactly counted, and a bound for a scan that sends
// a new long path with every request (19 rules of 256 paths of 8 kB are
// 40 MB at most, where every path of such a scan would be gigabytes).
constexpr size_t RULE_PATH_ROOM = 256;

// How many merged parts wait at most for their paths to be counted.
constexpr size_t QUEUED_PARTS = 32;

struct PathCount {
    std::string first;  // the path
    int64_t count = 0;
};

// The rows ordered by count, highest first, ties in order of appearance;
// at most limit of them.
template <typename Row, typename Count>
std::vector<const Row *>
ranked(const std::vector<Row> &rows, Count count, size_t limit)
{
    std::vector<const Row *> order;
    order.reserve(rows.size());
    for (const Row &row : rows)
        order.push_back(&row);
    std::stable_sort(order.begin(), order.end(),
                     [&](const Row *a, const Row *b) { return count(*a) > count(*b); });
    if (order.size() > limit)
        order.resize(limit);
    return order;
}

}  // namespace

struct ReportSink::State {
    std::mutex lock;
    std::unordered_map<const EntryBlock *, std::unique_ptr<BlockPart>> parts;
    // Merged parts, freed by the next examine(): their texts were made on
    // the parsing threads, and freeing them there keeps the one serial
    // stage from waiting on the allocator of another thread.
    std::vector<std::unique_ptr<BlockPart>> spent;
    // Merged parts whose paths are still to be counted, in reading order.
    // The commits of the load run on whichever thread is free, and the path
    // tables are the largest thing they change: a thread of their own counts
    // them, so that they stay in one core's cache, beside the load. The
    // parts own the texts of their paths, so they may wait for it.
    std::mutex queue_lock;
    std::condition_variable queue_changed;
    std::deque<std::unique_ptr<BlockPart>> queue;
    bool closing = false;
    bool counter_failed = false;
    // Set when the system would not start the thread: then each commit
    // counts its own part's paths.
    bool counter_unavailable = false;
    std::thread counter;

    std::vector<ReportFile> files;
    std::unordered_map<const char *, size_t> file_index;
    int64_t loaded = 0;
    int64_t passing = 0;
    int64_t flagged = 0;
    int64_t loaded_flagged = 0;
    int64_t rule_hits = 0;
    ReportTime first;
    ReportTime last;
    // The clock of the page, fixed by the first passing entry; steps are
    // counted in its minutes so that hours and days are its hours and days.
    bool zone_known = false;
    int16_t display_zone = NO_ZONE_OFFSET;
    int64_t display_minutes = 0;
    // Steps of granularity minutes, by their first minute / granularity.
    int64_t granularity = 1;
    int64_t min_minute = INT64_MAX;
    int64_t max_minute = INT64_MIN;
    std::unordered_map<int64_t, ReportStep> steps;
    KeyTable<KeyStats> addresses;
    KeyTable<KeyStats> agents;
    int64_t rule_total[ANNOTATION_RULE_COUNT] = {};
    ReportTime rule_first[ANNOTATION_RULE_COUNT];
    ReportTime rule_last[ANNOTATION_RULE_COUNT];
    TextPool path_texts;
    std::vector<TopKeys> rule_paths;
    std::vector<std::pair<int32_t, int64_t>> statuses;
    std::unordered_map<int32_t, size_t> status_index;
    KeyTable<PathCount> methods;
    AttackSink attacks{REPORT_TOP_COUNT, REPORT_SUCCESS_GROUPS};

    State()
    {
        static_assert(ANNOTATION_RULE_COUNT <= HELD_TEXT_HOLDERS, "every rule's table holds texts");
        rule_paths.reserve(ANNOTATION_RULE_COUNT);
        for (int r = 0; r < ANNOTATION_RULE_COUNT; r++)
            rule_paths.emplace_back(RULE_PATH_ROOM, static_cast<size_t>(r));
    }
    void merge(BlockPart &part);
    void count_paths(std::vector<std::unique_ptr<BlockPart>> &batch);
    void run_counter();
    void hand_to_counter(std::unique_ptr<BlockPart> part);
    void stop_counter();
    void merge_key(KeyTable<KeyStats> &table, const PartKey &key);
    void merge_steps(const std::vector<PartStep> &part_steps);
    void coarsen();
};

void
ReportSink::State::merge_key(KeyTable<KeyStats> &table, const PartKey &key)
{
    ReportKeyRow &row = table.at(key.key, key.hash).row;
    row.requests += key.requests;
    row.flagged += key.flagged;
    row.rules |= key.rules;
    row.cut = row.cut || key.cut;
    widen(row.first, row.last, key.first);
    widen(row.first, row.last, key.last);
}

void
ReportSink::State::coarsen()
{
    // A finer step would need more than MAX_STEPS steps for the span.
    int64_t next = granularity;
    if (granularity == 1 && floor_div(max_minute, 5) - floor_div(min_minute, 5) + 1 > MAX_STEPS)
        next = 60;
    if (next == 60 && floor_div(max_minute, 60) - floor_div(min_minute, 60) + 1 > MAX_STEPS)
        next = 1440;
    if (next == granularity)
        return;
    std::unordered_map<int64_t, ReportStep> merged;
    for (const auto &[index, step] : steps) {
        ReportStep &into = merged[floor_div(index * granularity, next)];
        add_step(into, step);
    }
    steps.swap(merged);
    granularity = next;
}

void
ReportSink::State::merge_steps(const std::vector<PartStep> &part_steps)
{
    for (const PartStep &s : part_steps) {
        min_minute = std::min(min_minute, s.minute + display_minutes);
        max_minute = std::max(max_minute, s.minute + display_minutes);
    }
    coarsen();
    for (const PartStep &s : part_steps) {
        ReportStep &into = steps[floor_div(s.minute + display_minutes, granularity)];
        add_step(into, s.step);
    }
}

void
ReportSink::State::merge(BlockPart &part)
{
    for (const PartFile &f : part.files) {
        auto [it, added] = file_index.try_emplace(f.source_file, files.size());
        if (added)
            files.push_back({f.source_file, 0, 0});
        files[it->second].loaded += f.loaded;
        files[it->second].passing += f.passing;
        loaded += f.loaded;
    }
    passing += part.passing;
    flagged += part.flagged;
    loaded_flagged += part.loaded_flagged;
    rule_hits += part.rule_hits;
    if (part.first.known()) {
        widen(first, last, part.first);
        widen(first, last, part.last);
    }
    if (!zone_known && part.any_passing) {
        zone_known = true;
        display_zone = part.first_zone;
        display_minutes = zone_offset_seconds(display_zone) / 60;
    }
    merge_steps(part.steps);
    for (const PartKey &key : part.addresses)
        merge_key(addresses, key);
    for (const PartKey &key : part.agents)
        merge_key(agents, key);
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        const PartRule &rule = part.rules[r];
        if (rule.hits == 0)
            continue;
        rule_total[r] += rule.hits;
        widen(rule_first[r], rule_last[r], rule.first);
        widen(rule_first[r], rule_last[r], rule.last);
    }
    for (const auto &[code, count] : part.statuses) {
        auto [it, added] = status_index.try_emplace(code, statuses.size());
        if (added)
            statuses.emplace_back(code, 0);
        statuses[it->second].second += count;
    }
    for (const auto &[method, count] : part.methods)
        methods.at(method).count += count;
}

void
ReportSink::State::count_paths(std::vector<std::unique_ptr<BlockPart>> &batch)
{
    std::vector<HeldText *> candidates;
    for (std::unique_ptr<BlockPart> &part : batch) {
        for (PartPath &path : part->paths) {
            path.held = path_texts.make(std::move(path.text));
            candidates.push_back(path.held);
        }
        for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
            for (const auto &[number, count] : part->rules[r].paths) {
                const PartPath &path = part->paths[number];
                rule_paths[static_cast<size_t>(r)].add(path.view, path.hash, count, path.cut ? 1 : 0,
                                                       path.held);
            }
        }
    }
    for (TopKeys &table : rule_paths) {
        std::vector<HeldText *> released = table.take_released();
        candidates.insert(candidates.end(), released.begin(), released.end());
    }
    batch.back()->gone = path_texts.settle(candidates);
    std::lock_guard<std::mutex> guard(lock);
    for (std::unique_ptr<BlockPart> &part : batch)
        spent.push_back(std::move(part));
}

void
ReportSink::State::run_counter()
{
    std::vector<std::unique_ptr<BlockPart>> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(queue_lock);
            queue_changed.wait(guard, [&] { return !queue.empty() || closing; });
            if (queue.empty())
                return;
            while (!queue.empty()) {
                batch.push_back(std::move(queue.front()));
                queue.pop_front();
            }
        }
        queue_changed.notify_all();
        try {
            count_paths(batch);
        } catch (const std::bad_alloc &) {
            // The next commit ends the load with the failure; what waits
            // is dropped.
            std::lock_guard<std::mutex> guard(queue_lock);
            counter_failed = true;
            queue.clear();
            return;
        }
        batch.clear();
    }
}

void
ReportSink::State::hand_to_counter(std::unique_ptr<BlockPart> part)
{
    std::unique_lock<std::mutex> guard(queue_lock);
    if (counter_failed)
        throw std::bad_alloc();
    if (!counter.joinable() && !counter_unavailable) {
        try {
            counter = std::thread([this] { run_counter(); });
        } catch (const std::system_error &) {
            counter_unavailable = true;
        }
    }
    if (counter_unavailable) {
        guard.unlock();
        std::vector<std::unique_ptr<BlockPart>> batch;
        batch.push_back(std::move(part));
        count_paths(batch);
        return;
    }
    // Bounded, like the blocks in flight: the load waits for the counter.
    queue_changed.wait(guard, [&] { return queue.size() < QUEUED_PARTS || counter_failed; });
    if (counter_failed)
        throw std::bad_alloc();
    queue.push_back(std::move(part));
    guard.unlock();
    queue_changed.notify_all();
}

void
ReportSink::State::stop_counter()
{
    {
        std::lock_guard<std::mutex> guard(queue_lock);
        closing = true;
    }
    queue_changed.notify_all();
    if (counter.joinable())
        counter.join();
}

ReportSink::ReportSink() : state_(std::make_unique<State>())
{
    prepare_filters();
}

ReportSink::~ReportSink()
{
    state_->stop_counter();
}

void
ReportSink::examine(EntryBlock &block)
{
    // Reads only the block and the prepared filter set; the table of parts
    // is the one thing shared between the threads.
    std::unique_ptr<BlockPart> part = sum_block(block);
    state_->attacks.examine(block);
    std::vector<std::unique_ptr<BlockPart>> done;
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->parts[&block] = std::move(part);
    done.swap(state_->spent);
}

void
ReportSink::commit(EntryBlock &block, int32_t first_index)
{
    state_->attacks.commit(block, first_index);
    std::unique_ptr<BlockPart> part;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        auto it = state_->parts.find(&block);
        if (it == state_->parts.end())
            return;
        part = std::move(it->second);
        state_->parts.erase(it);
    }
    state_->merge(*part);
    if (part->paths.empty()) {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->spent.push_back(std::move(part));
        return;
    }
    state_->hand_to_counter(std::move(part));
}

ReportData
ReportSink::finish()
{
    State &s = *state_;
    s.stop_counter();
    if (s.counter_failed)
        throw std::bad_alloc();
    ReportData d;
    d.files = s.files;
    d.loaded = s.loaded;
    d.passing = s.passing;
    d.flagged = s.flagged;
    d.loaded_flagged = s.loaded_flagged;
    d.rule_hits = s.rule_hits;
    d.attacks = s.attacks.finish();
    d.first = s.first;
    d.last = s.last;
    d.display_zone = s.display_zone;

    if (!s.steps.empty()) {
        d.step_minutes = std::max(choose_step_minutes(s.min_minute, s.max_minute), s.granularity);
        int64_t first_step = floor_div(s.min_minute, d.step_minutes);
        d.first_step_minute = first_step * d.step_minutes;
        d.steps.resize(static_cast<size_t>(floor_div(s.max_minute, d.step_minutes) - first_step + 1));
        for (const auto &[index, step] : s.steps) {
            ReportStep &into =
                d.steps[static_cast<size_t>(floor_div(index * s.granularity, d.step_minutes) - first_step)];
            add_step(into, step);
        }
    }

    auto requests = [](const KeyStats &k) { return k.row.requests; };
    for (const KeyStats *k : ranked(s.addresses.rows(), requests, REPORT_TOP_COUNT)) {
        d.top_addresses.push_back(k->row);
        d.top_addresses.back().key = k->first;
    }
    d.distinct_addresses = static_cast<int64_t>(s.addresses.rows().size());
    for (const KeyStats *k : ranked(s.agents.rows(), requests, REPORT_TOP_COUNT)) {
        d.top_agents.push_back(k->row);
        d.top_agents.back().key = k->first;
    }
    d.distinct_agents = static_cast<int64_t>(s.agents.rows().size());

    for (const KeyStats &k : s.addresses.rows())
        for (uint32_t bits = k.row.rules; bits != 0; bits &= bits - 1)
            d.rules[__builtin_ctz(bits)].addresses++;
    auto count = [](const PathCount &p) { return p.count; };
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        ReportRule &rule = d.rules[r];
        rule.hits = s.rule_total[r];
        rule.first = s.rule_first[r];
        rule.last = s.rule_last[r];
        for (const TopKeys::Row &p : s.rule_paths[r].top(REPORT_RULE_PATHS)) {
            rule.top_paths.emplace_back(p.key, p.count);
            rule.top_path_cut.push_back(p.marks != 0);
            if (!s.rule_paths[r].exact())
                rule.top_path_errors.push_back(p.error);
        }
    }

    d.statuses = s.statuses;
    std::stable_sort(d.statuses.begin(), d.statuses.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const PathCount *m : ranked(s.methods.rows(), count, s.methods.rows().size()))
        d.methods.emplace_back(m->first, m->count);
    return d;
}

int64_t
log_time_minutes(const LogTime &t)
{
    return days_from_civil(t.year, t.month, t.day) * 1440 + int64_t{t.hour} * 60 + t.minute;
}

LogTime
minutes_to_log_time(int64_t minutes)
{
    int64_t days = floor_div(minutes, 1440);
    int64_t in_day = minutes - days * 1440;
    LogTime t;
    set_civil_date(days, t);
    t.hour = static_cast<int32_t>(in_day / 60);
    t.minute = static_cast<int32_t>(in_day % 60);
    t.second = 0;
    return t;
}

int64_t
choose_step_minutes(int64_t first_minute, int64_t last_minute)
{
    auto steps = [&](int64_t step) { return floor_div(last_minute, step) - floor_div(first_minute, step) + 1; };
    for (int64_t step : {int64_t{1}, int64_t{5}, int64_t{60}, int64_t{1440}})
        if (steps(step) <= MAX_STEPS)
            return step;
    int64_t days = (last_minute / 1440 - first_minute / 1440) / MAX_STEPS + 1;
    while (steps(days * 1440) > MAX_STEPS)
        days++;
    return days * 1440;
}
