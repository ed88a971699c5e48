// Each block is looked at on the thread that parsed it: which entries pass,
// their addresses counted per block, and the flagged ones picked out. The
// committer adds a block's counts to the run's address table in reading
// order, so an address's first appearance is its first in the load, and
// then walks the block's flagged entries, which are few beside the rest.
//
// Per address the table keeps a name and two counts; only an address with a
// flagged request gets a summary, bounded in size: exact counts, the
// sessions as merged spans of time (one per session, so the count does not
// depend on the order in which files are read), and the commonest paths and
// agents in heavy-hitter tables of a fixed size.
#include "report/attack_sink.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "annotate/flagged.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/civil_date.h"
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

struct PartAddress {
    std::string_view key;
    uint64_t hash = 0;
    int64_t requests = 0;
    size_t row = 0;  // the run's row, set by the committer
};

struct PartFlagged {
    uint32_t entry;
    uint32_t address;
    LoggedTime time;
};

struct BlockPart {
    std::vector<PartAddress> addresses;
    std::vector<PartFlagged> flagged;
    int64_t first_minute = INT64_MAX;
    int64_t last_minute = INT64_MIN;
};

std::unique_ptr<BlockPart>
look_at_block(const EntryBlock &block)
{
    auto part = std::make_unique<BlockPart>();
    bool all = filter_total() == 0;
    FlatIndex index(1024);
    std::string_view last_key;
    uint32_t last_row = UINT32_MAX;
    for (size_t i = 0; i < block.entries.size(); i++) {
        const Entry &e = block.entries[i];
        if (!all && !entry_passes(e))
            continue;
        std::string_view key(e.ip_address(), e.ip_address_length());
        // Requests of one address mostly come in runs.
        if (last_row == UINT32_MAX || key != last_key) {
            uint64_t hash = std::hash<std::string_view>{}(key);
            std::vector<PartAddress> &rows = part->addresses;
            last_row = static_cast<uint32_t>(index.find_or_add(
                hash, [&](size_t r) { return rows[r].key == key; },
                [&] {
                    rows.push_back({key, hash, 0, 0});
                    return rows.size() - 1;
                }));
            last_key = key;
        }
        part->addresses[last_row].requests++;
        LoggedTime t = logged_time_of(e);
        int64_t minute = floor_div(t.instant, 60);
        part->first_minute = std::min(part->first_minute, minute);
        part->last_minute = std::max(part->last_minute, minute);
        if (entry_is_flagged(e))
            part->flagged.push_back({static_cast<uint32_t>(i), last_row, t});
    }
    return part;
}

// The sessions of an attacker as spans of instants, ordered and apart by
// more than the session gap.
void
add_to_sessions(std::vector<std::pair<int64_t, int64_t>> &spans, int64_t t)
{
    // The first span that does not end before the gap reaches t.
    auto it = std::lower_bound(spans.begin(), spans.end(), t, [](const std::pair<int64_t, int64_t> &s, int64_t v) {
        return s.second + SESSION_GAP_SECONDS < v;
    });
    if (it == spans.end() || it->first - SESSION_GAP_SECONDS > t) {
        spans.insert(it, {t, t});
        return;
    }
    it->first = std::min(it->first, t);
    it->second = std::max(it->second, t);
    // A span that grew may now reach its neighbours.
    auto next = it + 1;
    while (next != spans.end() && next->first - SESSION_GAP_SECONDS <= it->second) {
        it->second = std::max(it->second, next->second);
        next = spans.erase(next);
        it = next - 1;
    }
    if (it != spans.begin()) {
        auto prev = it - 1;
        if (it->first - SESSION_GAP_SECONDS <= prev->second) {
            prev->second = std::max(prev->second, it->second);
            spans.erase(it);
        }
    }
}

int64_t
coarser_bucket(int64_t minutes)
{
    if (minutes == 1)
        return 5;
    if (minutes == 5)
        return 60;
    if (minutes == 60)
        return 1440;
    return minutes * 2;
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
    while (buckets.size() > STRIP_BUCKETS) {
        int64_t next = coarser_bucket(bucket_minutes);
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

struct GroupState {
    int rule;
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

struct AttackSink::State {
    size_t top_count;
    size_t success_limit;
    std::mutex lock;
    std::unordered_map<const EntryBlock *, std::unique_ptr<BlockPart>> parts;

    std::deque<AddressRow> addresses;
    FlatIndex address_index{1024};
    int64_t attackers = 0;
    int64_t first_minute = INT64_MAX;
    int64_t last_minute = INT64_MIN;
    RuleOutcome rules[ANNOTATION_RULE_COUNT];
    std::deque<GroupState> groups;
    std::unordered_map<std::string, size_t> group_index;
    int64_t success_requests = 0;
    int64_t success_ungrouped = 0;

    void merge(const EntryBlock &block, BlockPart &part);
    void count_flagged(const Entry &e, AddressRow &row, const LoggedTime &t);
    void count_success(const Entry &e, int rule);
};

void
AttackSink::State::count_success(const Entry &e, int rule)
{
    std::string_view url(e.url_path(), e.url_path_length());
    std::string_view path = cut_key(path_without_query(url));
    std::string key(1, static_cast<char>(rule));
    key.append(path);
    auto it = group_index.find(key);
    if (it == group_index.end()) {
        // The groups are bounded by the limit the page shows times a margin;
        // past it, requests are counted without a group.
        if (groups.size() >= success_limit * 64) {
            success_ungrouped++;
            return;
        }
        it = group_index.emplace(std::move(key), groups.size()).first;
        groups.emplace_back();
        groups.back().rule = rule;
        groups.back().path.assign(path);
        groups.back().variant.assign(cut_key(url));
    }
    GroupState &g = groups[it->second];
    g.requests++;
    g.bytes += e.bytes_sent();
    g.variants.add(url);
    std::string_view address(e.ip_address(), e.ip_address_length());
    if (g.addresses.add(address) && g.first_addresses.size() < SUCCESS_ADDRESSES_SHOWN)
        g.first_addresses.emplace_back(address);
}

void
AttackSink::State::count_flagged(const Entry &e, AddressRow &row, const LoggedTime &t)
{
    if (!row.attack) {
        row.attack = std::make_unique<AttackerState>();
        attackers++;
    }
    row.flagged++;
    AttackerState &a = *row.attack;
    uint32_t fired = e.annotation_rules();
    for (uint32_t bits = fired; bits != 0; bits &= bits - 1)
        a.rule_requests[__builtin_ctz(bits)]++;
    if (!a.first.known() || t.instant < a.first.instant)
        a.first = t;
    if (!a.last.known() || t.instant > a.last.instant)
        a.last = t;
    add_to_sessions(a.sessions, t.instant);
    int c = status_class(e.status_code());
    if (c >= 0)
        a.outcome[c]++;
    if (c == 0)
        a.bytes_2xx += e.bytes_sent();
    a.paths.add(cut_key(path_without_query({e.url_path(), e.url_path_length()})));
    std::string_view agent(e.user_agent(), e.user_agent_length());
    a.agents.add(agent);
    a.agent_count.add(agent);
    a.count_in_strip(floor_div(t.instant, 60));

    for (uint32_t bits = fired; bits != 0; bits &= bits - 1) {
        int r = __builtin_ctz(bits);
        if (c >= 0)
            rules[r].by_class[c]++;
        if (c == 0 && e.bytes_sent() > 0)
            rules[r].answered_with_body++;
        if (c == 0)
            count_success(e, r);
    }
    if (c == 0)
        success_requests++;
}

void
AttackSink::State::merge(const EntryBlock &block, BlockPart &part)
{
    first_minute = std::min(first_minute, part.first_minute);
    last_minute = std::max(last_minute, part.last_minute);
    for (PartAddress &a : part.addresses) {
        a.row = address_index.find_or_add(
            a.hash, [&](size_t r) { return addresses[r].key == a.key; },
            [&] {
                addresses.emplace_back();
                addresses.back().key.assign(a.key);
                return addresses.size() - 1;
            });
        addresses[a.row].requests += a.requests;
    }
    for (const PartFlagged &f : part.flagged)
        count_flagged(block.entries[f.entry], addresses[part.addresses[f.address].row], f.time);
}

AttackSink::AttackSink(size_t top_count, size_t success_limit) : state_(std::make_unique<State>())
{
    state_->top_count = top_count;
    state_->success_limit = std::max<size_t>(success_limit, 1);
    prepare_filters();
}

AttackSink::~AttackSink() = default;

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
    std::unique_ptr<BlockPart> part;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        auto it = state_->parts.find(&block);
        if (it == state_->parts.end())
            return;
        part = std::move(it->second);
        state_->parts.erase(it);
    }
    state_->merge(block, *part);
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
    State &s = *state_;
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
    d.success_groups = static_cast<int64_t>(s.groups.size());
    d.success_requests = s.success_requests;
    d.success_requests_ungrouped = s.success_ungrouped;
    std::vector<size_t> groups(s.groups.size());
    for (size_t i = 0; i < groups.size(); i++)
        groups[i] = i;
    std::stable_sort(groups.begin(), groups.end(),
                     [&](size_t x, size_t y) { return s.groups[x].requests > s.groups[y].requests; });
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
