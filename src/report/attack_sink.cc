// Each block is looked at on the thread that parsed it: which entries pass,
// their addresses counted per block, and the flagged ones picked out with
// copies of what they show. A merging thread adds the blocks' counts to the
// run's address table in reading order, so an address's first appearance is
// its first in the load, and then walks each block's flagged entries, which
// are few beside the rest.
//
// Per address the table keeps a name and two counts; only an address with a
// flagged request gets a summary, bounded in size: exact counts, the
// sessions as merged spans of time (one per session, so the count does not
// depend on the order in which files are read), and the commonest paths and
// agents in heavy-hitter tables of a fixed size.
#include "report/attack_sink.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "annotate/flagged.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/civil_date.h"
#include "input/store/entry_store.h"
#include "report/flat_index.h"
#include "report/top_counter.h"

namespace {

// Heavy-hitter table sizes per attacker: exact while its distinct paths and
// agents fit.
constexpr size_t PATH_SLOTS = 16;
constexpr size_t AGENT_SLOTS = 8;
constexpr size_t AGENTS_COUNTED = 4096;
// A path key is cut here, so that a long flagged path costs no more than this.
constexpr size_t PATH_KEY_LIMIT = 512;
constexpr size_t SHOWN_PATHS = 3;
// The strip's counts per attacker are kept in at most this many buckets.
constexpr size_t STRIP_BUCKETS = 256;
static_assert(STRIP_BUCKETS >= 2 * ATTACK_STRIP_CELLS, "a bucket must stay within a cell of the strip");
constexpr size_t GROUP_VARIANTS_COUNTED = 4096;
constexpr size_t GROUP_ADDRESSES_COUNTED = 4096;

LoggedTime
logged_time_of(const Entry &e)
{
    LogTime t = e.time();
    LoggedTime r;
    r.clock = days_from_civil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 +
              t.second;
    r.zone = e.zone_offset();
    int64_t offset = 0;
    if (r.zone != NO_ZONE_OFFSET) {
        int hhmm = r.zone < 0 ? -1 - r.zone : r.zone;
        offset = (hhmm / 100 * 60 + hhmm % 100) * 60;
        if (r.zone < 0)
            offset = -offset;
    }
    r.instant = r.clock - offset;
    return r;
}

std::string_view
cut_key(std::string_view key)
{
    return key.substr(0, std::min(key.size(), PATH_KEY_LIMIT));
}

// What one block adds, in its own copies of the texts: the committer hands
// it to the merging thread, and the block is gone before that thread is done.
struct PartAddress {
    uint32_t offset;  // of the key in the part's text
    uint32_t length;
    uint64_t hash;
    int64_t requests;
    size_t row;  // the run's row, set by the merge
};

struct PartFlagged {
    uint32_t address;
    LoggedTime time;
    int32_t status;
    int32_t bytes;
    uint32_t rules;
    uint64_t url_hash;  // of the whole request target
    uint32_t url_offset;  // the target, cut to a key's length
    uint32_t url_length;
    uint32_t agent_offset;
    uint32_t agent_length;
};

struct BlockPart {
    std::string text;
    std::vector<PartAddress> addresses;
    std::vector<PartFlagged> flagged;
    int64_t first_minute = INT64_MAX;
    int64_t last_minute = INT64_MIN;

    std::string_view at(uint32_t offset, uint32_t length) const { return {text.data() + offset, length}; }
    std::string_view key(const PartAddress &a) const { return at(a.offset, a.length); }
    uint32_t keep(std::string_view t)
    {
        auto offset = static_cast<uint32_t>(text.size());
        text.append(t);
        return offset;
    }
};

std::unique_ptr<BlockPart>
look_at_block(const EntryBlock &block)
{
    auto part = std::make_unique<BlockPart>();
    bool all = filter_total() == 0;
    FlatIndex index(1024);
    std::string_view last_key;
    uint32_t last_row = UINT32_MAX;
    for (const Entry &e : block.entries) {
        if (!all && !entry_passes(e))
            continue;
        std::string_view key(e.ip_address(), e.ip_address_length());
        // Requests of one address mostly come in runs.
        if (last_row == UINT32_MAX || key != last_key) {
            uint64_t hash = std::hash<std::string_view>{}(key);
            BlockPart &p = *part;
            last_row = static_cast<uint32_t>(index.find_or_add(
                hash, [&](size_t r) { return p.key(p.addresses[r]) == key; },
                [&] {
                    uint32_t offset = p.keep(key);
                    p.addresses.push_back({offset, static_cast<uint32_t>(key.size()), hash, 0, 0});
                    return p.addresses.size() - 1;
                }));
            last_key = key;
        }
        part->addresses[last_row].requests++;
        LoggedTime t = logged_time_of(e);
        int64_t minute = floor_div(t.instant, 60);
        part->first_minute = std::min(part->first_minute, minute);
        part->last_minute = std::max(part->last_minute, minute);
        if (!entry_is_flagged(e))
            continue;
        std::string_view url(e.url_path(), e.url_path_length());
        std::string_view agent(e.user_agent(), e.user_agent_length());
        PartFlagged f;
        f.address = last_row;
        f.time = t;
        f.status = e.status_code();
        f.bytes = e.bytes_sent();
        f.rules = e.annotation_rules();
        f.url_hash = std::hash<std::string_view>{}(url);
        url = cut_key(url);
        f.url_offset = part->keep(url);
        f.url_length = static_cast<uint32_t>(url.size());
        f.agent_offset = part->keep(agent);
        f.agent_length = static_cast<uint32_t>(agent.size());
        part->flagged.push_back(f);
    }
    return part;
}

// The sessions of an attacker as spans of instants, ordered and apart by
// more than the session gap.
void
add_to_sessions(std::vector<std::pair<int64_t, int64_t>> &spans, int64_t t)
{
    // The first span that does not end before the gap reaches t: every span
    // before it ends more than a gap before t, so only the one after it can
    // come within reach.
    auto it = std::lower_bound(spans.begin(), spans.end(), t, [](const std::pair<int64_t, int64_t> &s, int64_t v) {
        return s.second + SESSION_GAP_SECONDS < v;
    });
    if (it == spans.end() || it->first - SESSION_GAP_SECONDS > t) {
        spans.insert(it, {t, t});
        return;
    }
    it->first = std::min(it->first, t);
    it->second = std::max(it->second, t);
    auto next = it + 1;
    if (next != spans.end() && next->first - SESSION_GAP_SECONDS <= it->second) {
        it->second = next->second;
        spans.erase(next);
    }
}

struct AttackerState {
    int64_t rule_requests[ANNOTATION_RULE_COUNT] = {};
    LoggedTime first;
    LoggedTime last;
    std::vector<std::pair<int64_t, int64_t>> sessions;
    int64_t outcome[STATUS_CLASSES] = {};
    int64_t bytes_2xx = 0;
    TopCounter paths{PATH_SLOTS};
    TopCounter agents{AGENT_SLOTS};
    DistinctCount agent_count{AGENTS_COUNTED};
    // Flagged requests per bucket of bucket_minutes minutes, by bucket.
    int64_t bucket_minutes = 1;
    std::vector<std::pair<int64_t, int64_t>> buckets;

    void count_in_strip(int64_t minute);
};

void
AttackerState::count_in_strip(int64_t minute)
{
    int64_t b = floor_div(minute, bucket_minutes);
    if (buckets.empty() || buckets.back().first < b) {
        buckets.emplace_back(b, 1);
    } else {
        auto it = std::lower_bound(buckets.begin(), buckets.end(), b,
                                   [](const std::pair<int64_t, int64_t> &x, int64_t v) { return x.first < v; });
        if (it != buckets.end() && it->first == b)
            it->second++;
        else
            buckets.insert(it, {b, 1});
    }
    // Buckets double only while more than STRIP_BUCKETS of them fill the
    // attacker's span, and the strip has fewer than half as many cells over
    // the load's longer span: a bucket stays narrower than a cell, so a
    // steady run leaves no cell of the strip empty.
    while (buckets.size() > STRIP_BUCKETS) {
        int64_t next = bucket_minutes * 2;
        std::vector<std::pair<int64_t, int64_t>> merged;
        for (const auto &[bucket, count] : buckets) {
            int64_t into = floor_div(bucket * bucket_minutes, next);
            if (!merged.empty() && merged.back().first == into)
                merged.back().second += count;
            else
                merged.emplace_back(into, count);
        }
        buckets.swap(merged);
        bucket_minutes = next;
    }
}

struct AddressRow {
    std::string key;
    int64_t requests = 0;
    int64_t flagged = 0;
    std::unique_ptr<AttackerState> attack;
};

// A group of the table; one with no requests is a free place.
struct GroupState {
    int rule = 0;
    uint64_t order = 0;  // of its first request among the groups
    std::string path;
    std::string variant;
    DistinctCount variants{GROUP_VARIANTS_COUNTED};
    int64_t requests = 0;
    int64_t bytes = 0;
    DistinctCount addresses{GROUP_ADDRESSES_COUNTED};
    std::vector<std::string> first_addresses;
};

}  // namespace

int
status_class(int32_t status)
{
    return status >= 200 && status <= 599 ? status / 100 - 2 : -1;
}

std::string_view
path_without_query(std::string_view path)
{
    size_t q = path.find('?');
    return q == std::string_view::npos ? path : path.substr(0, q);
}

std::string
format_logged_time(const LoggedTime &t)
{
    if (!t.known())
        return "–";
    int64_t days = floor_div(t.clock, 86400);
    int64_t in_day = t.clock - days * 86400;
    LogTime lt{};
    set_civil_date(days, lt);
    char offset[7];
    format_zone_offset(t.zone, offset);
    char text[48];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", lt.year, lt.month, lt.day,
             static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60),
             offset);
    return text;
}

// The merge runs on a thread of its own, so that the load's one serial
// step, which hands the blocks over in reading order, does not wait for it:
// the committer queues each block's part, the merging thread takes them in
// the same order. Only that thread writes the tables until finish() has
// joined it.
struct AttackSink::State {
    size_t top_count;
    size_t success_limit;
    std::mutex lock;
    std::unordered_map<const EntryBlock *, std::unique_ptr<BlockPart>> parts;

    std::mutex queue_lock;
    std::condition_variable queue_changed;
    std::deque<std::unique_ptr<BlockPart>> queue;
    bool ended = false;
    bool out_of_memory = false;
    std::thread merger;

    std::deque<AddressRow> addresses;
    FlatIndex address_index{1024};
    int64_t attackers = 0;
    int64_t first_minute = INT64_MAX;
    int64_t last_minute = INT64_MIN;
    RuleOutcome rules[ANNOTATION_RULE_COUNT];
    std::deque<GroupState> groups;
    std::unordered_map<std::string, size_t> group_index;
    std::vector<size_t> free_groups;
    uint64_t next_group_order = 0;
    int64_t success_requests = 0;
    int64_t success_ungrouped = 0;

    void run_merger();
    void merge(BlockPart &part);
    void count_flagged(const BlockPart &part, const PartFlagged &f, AddressRow &row);
    void count_success(const BlockPart &part, const PartFlagged &f, const AddressRow &row, int rule);
    void drop_quieter_groups();
};

// How many parts may wait for the merging thread before the load waits.
constexpr size_t QUEUED_PARTS = 32;

// Keeps the busier half of a full table of groups, ties to the earlier
// group: a flood of single requests to ever new paths (a directory scan of a
// site that answers every path 2xx) must not keep a later, busier group out
// of the table. The dropped groups' requests are counted without a group,
// and their places taken by the groups that come next.
void
AttackSink::State::drop_quieter_groups()
{
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    size_t keep = groups.size() / 2;
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                     [&](size_t x, size_t y) {
                         if (groups[x].requests != groups[y].requests)
                             return groups[x].requests > groups[y].requests;
                         return groups[x].order < groups[y].order;
                     });
    for (size_t i = keep; i < order.size(); i++) {
        GroupState &g = groups[order[i]];
        success_ungrouped += g.requests;
        std::string key(1, static_cast<char>(g.rule));
        key.append(g.path);
        group_index.erase(key);
        g = GroupState{};
        free_groups.push_back(order[i]);
    }
}

void
AttackSink::State::count_success(const BlockPart &part, const PartFlagged &f, const AddressRow &row, int rule)
{
    std::string_view url = part.at(f.url_offset, f.url_length);
    std::string_view path = path_without_query(url);
    std::string key(1, static_cast<char>(rule));
    key.append(path);
    auto it = group_index.find(key);
    if (it == group_index.end()) {
        // The groups are bounded by the limit shown times a margin.
        if (free_groups.empty() && groups.size() >= success_limit * 64)
            drop_quieter_groups();
        size_t place = groups.size();
        if (free_groups.empty()) {
            groups.emplace_back();
        } else {
            place = free_groups.back();
            free_groups.pop_back();
        }
        it = group_index.emplace(std::move(key), place).first;
        GroupState &g = groups[place];
        g.rule = rule;
        g.order = next_group_order++;
        g.path.assign(path);
        g.variant.assign(url);
    }
    GroupState &g = groups[it->second];
    g.requests++;
    g.bytes += f.bytes;
    g.variants.add_hash(f.url_hash);
    if (g.addresses.add(row.key) && g.first_addresses.size() < SUCCESS_ADDRESSES_SHOWN)
        g.first_addresses.push_back(row.key);
}

void
AttackSink::State::count_flagged(const BlockPart &part, const PartFlagged &f, AddressRow &row)
{
    if (!row.attack) {
        row.attack = std::make_unique<AttackerState>();
        attackers++;
    }
    row.flagged++;
    AttackerState &a = *row.attack;
    const LoggedTime &t = f.time;
    for (uint32_t bits = f.rules; bits != 0; bits &= bits - 1)
        a.rule_requests[__builtin_ctz(bits)]++;
    if (!a.first.known() || t.instant < a.first.instant)
        a.first = t;
    if (!a.last.known() || t.instant > a.last.instant)
        a.last = t;
    add_to_sessions(a.sessions, t.instant);
    int c = status_class(f.status);
    if (c >= 0)
        a.outcome[c]++;
    if (c == 0)
        a.bytes_2xx += f.bytes;
    a.paths.add(path_without_query(part.at(f.url_offset, f.url_length)));
    std::string_view agent = part.at(f.agent_offset, f.agent_length);
    a.agents.add(agent);
    a.agent_count.add(agent);
    a.count_in_strip(floor_div(t.instant, 60));

    for (uint32_t bits = f.rules; bits != 0; bits &= bits - 1) {
        int r = __builtin_ctz(bits);
        if (c >= 0)
            rules[r].by_class[c]++;
        if (c == 0 && f.bytes > 0)
            rules[r].answered_with_body++;
        if (c == 0)
            count_success(part, f, row, r);
    }
    if (c == 0)
        success_requests++;
}

void
AttackSink::State::merge(BlockPart &part)
{
    first_minute = std::min(first_minute, part.first_minute);
    last_minute = std::max(last_minute, part.last_minute);
    for (PartAddress &a : part.addresses) {
        std::string_view key = part.key(a);
        a.row = address_index.find_or_add(
            a.hash, [&](size_t r) { return addresses[r].key == key; },
            [&] {
                addresses.emplace_back();
                addresses.back().key.assign(key);
                return addresses.size() - 1;
            });
        addresses[a.row].requests += a.requests;
    }
    for (const PartFlagged &f : part.flagged)
        count_flagged(part, f, addresses[part.addresses[f.address].row]);
}

void
AttackSink::State::run_merger()
{
    for (;;) {
        std::unique_ptr<BlockPart> part;
        {
            std::unique_lock<std::mutex> guard(queue_lock);
            queue_changed.wait(guard, [&] { return !queue.empty() || ended; });
            if (queue.empty())
                return;
            part = std::move(queue.front());
            queue.pop_front();
        }
        queue_changed.notify_all();
        if (out_of_memory)
            continue;
        try {
            merge(*part);
        } catch (const std::bad_alloc &) {
            std::lock_guard<std::mutex> guard(queue_lock);
            out_of_memory = true;
        }
    }
}

AttackSink::AttackSink(size_t top_count, size_t success_limit) : state_(std::make_unique<State>())
{
    state_->top_count = top_count;
    state_->success_limit = std::max<size_t>(success_limit, 1);
    prepare_filters();
    state_->merger = std::thread([s = state_.get()] { s->run_merger(); });
}

AttackSink::~AttackSink()
{
    stop_merger();
}

void
AttackSink::stop_merger()
{
    State &s = *state_;
    if (!s.merger.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(s.queue_lock);
        s.ended = true;
    }
    s.queue_changed.notify_all();
    s.merger.join();
}

void
AttackSink::examine(EntryBlock &block)
{
    // Reads only the block and the prepared filter set; the table of parts
    // is the one thing shared between the threads.
    std::unique_ptr<BlockPart> part = look_at_block(block);
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->parts[&block] = std::move(part);
}

void
AttackSink::commit(EntryBlock &block, int32_t first_index)
{
    (void)first_index;
    State &s = *state_;
    std::unique_ptr<BlockPart> part;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.parts.find(&block);
        if (it == s.parts.end())
            return;
        part = std::move(it->second);
        s.parts.erase(it);
    }
    std::unique_lock<std::mutex> guard(s.queue_lock);
    s.queue_changed.wait(guard, [&] { return s.queue.size() < QUEUED_PARTS || s.out_of_memory; });
    if (s.out_of_memory)
        throw std::bad_alloc();
    s.queue.push_back(std::move(part));
    guard.unlock();
    s.queue_changed.notify_all();
}

namespace {

Attacker
attacker_of(const AddressRow &row, const AttackData &d)
{
    const AttackerState &s = *row.attack;
    Attacker a;
    a.address = row.key;
    a.flagged = row.flagged;
    a.requests = row.requests;
    std::copy(std::begin(s.rule_requests), std::end(s.rule_requests), a.rule_requests);
    a.first_flagged = s.first;
    a.last_flagged = s.last;
    a.sessions = static_cast<int64_t>(s.sessions.size());
    std::copy(std::begin(s.outcome), std::end(s.outcome), a.outcome);
    a.bytes_2xx = s.bytes_2xx;
    a.top_paths = s.paths.top(SHOWN_PATHS);
    a.paths_exact = s.paths.exact();
    a.agents = s.agent_count.count();
    a.agents_exact = s.agent_count.exact();
    std::vector<std::pair<std::string, int64_t>> agents = s.agents.top(1);
    if (!agents.empty())
        a.top_agent = agents[0];
    a.top_agent_exact = s.agents.exact();

    int64_t span = d.last_minute - d.first_minute + 1;
    if (span > 0) {
        int64_t width = d.strip_cell_minutes;
        a.strip.assign(static_cast<size_t>((span + width - 1) / width), 0);
        // A bucket coarser than a cell is drawn in the cell of its start.
        for (const auto &[bucket, count] : s.buckets) {
            int64_t cell = (std::max(bucket * s.bucket_minutes, d.first_minute) - d.first_minute) / width;
            cell = std::min<int64_t>(cell, static_cast<int64_t>(a.strip.size()) - 1);
            a.strip[static_cast<size_t>(cell)] += count;
        }
    }
    return a;
}

}  // namespace

AttackData
AttackSink::finish()
{
    stop_merger();
    State &s = *state_;
    if (s.out_of_memory) {
        // The last blocks were merged after the load had ended.
        fputs(expansion_failure_text().c_str(), stdout);
        cleanup_and_exit();
    }
    AttackData d;
    d.attackers = s.attackers;
    if (s.first_minute != INT64_MAX) {
        d.first_minute = s.first_minute;
        d.last_minute = s.last_minute;
        int64_t cells = static_cast<int64_t>(ATTACK_STRIP_CELLS);
        d.strip_cell_minutes = (d.last_minute - d.first_minute + cells) / cells;
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < s.addresses.size(); i++)
        if (s.addresses[i].flagged > 0)
            order.push_back(i);
    auto better = [&](size_t x, size_t y) {
        const AddressRow &a = s.addresses[x];
        const AddressRow &b = s.addresses[y];
        if (a.flagged != b.flagged)
            return a.flagged > b.flagged;
        if (a.requests != b.requests)
            return a.requests > b.requests;
        return x < y;
    };
    size_t shown = std::min(order.size(), s.top_count);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(), better);
    for (size_t i = 0; i < shown; i++)
        d.top.push_back(attacker_of(s.addresses[order[i]], d));

    std::copy(std::begin(s.rules), std::end(s.rules), d.rules);
    d.success_requests = s.success_requests;
    d.success_requests_ungrouped = s.success_ungrouped;
    std::vector<size_t> groups;
    for (size_t i = 0; i < s.groups.size(); i++)
        if (s.groups[i].requests > 0)
            groups.push_back(i);
    d.success_groups = static_cast<int64_t>(groups.size());
    std::sort(groups.begin(), groups.end(), [&](size_t x, size_t y) {
        const GroupState &a = s.groups[x];
        const GroupState &b = s.groups[y];
        return a.requests != b.requests ? a.requests > b.requests : a.order < b.order;
    });
    for (size_t i = 0; i < groups.size() && i < s.success_limit; i++) {
        const GroupState &g = s.groups[groups[i]];
        SuccessGroup out;
        out.rule = g.rule;
        out.path = g.path;
        out.variant = g.variant;
        out.variants = g.variants.count();
        out.variants_exact = g.variants.exact();
        out.requests = g.requests;
        out.bytes = g.bytes;
        out.addresses = g.addresses.count();
        out.addresses_exact = g.addresses.exact();
        out.first_addresses = g.first_addresses;
        d.successes.push_back(std::move(out));
    }
    return d;
}
