#ifndef REPORT_ATTACK_SINK_H
#define REPORT_ATTACK_SINK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annotate/annotator.h"
#include "input/read/log_loader.h"

// A request's time: the instant it names (seconds from 1970-01-01 UTC), by
// which times are ordered and gaps measured, and the clock and offset the
// line wrote it with, which is what is shown.
struct LoggedTime {
    int64_t instant = INT64_MAX;
    int64_t clock = 0;  // seconds from 1970-01-01 of the line's own clock
    int16_t zone = NO_ZONE_OFFSET;
    bool known() const { return instant != INT64_MAX; }
};

// The label of one rule, by its number (the place of its bit), as the
// help lists it: the per-rule tables of the view and the page are indexed so.
inline const char *
rule_label_of(int rule)
{
    return annotation_text(uint32_t{1} << rule);
}

// The answers to flagged requests by status class: 2xx, 3xx, 4xx, 5xx.
constexpr int STATUS_CLASSES = 4;

// The class of a status code (0 for 2xx ... 3 for 5xx), -1 for any other.
int status_class(int32_t status);

// A gap between two flagged requests of one address longer than this starts
// a new session.
constexpr int64_t SESSION_GAP_SECONDS = 30 * 60;

// How many cells the timeline strip of an attacker has.
constexpr size_t ATTACK_STRIP_CELLS = 120;

// An address with at least one flagged request, over the passing entries.
struct Attacker {
    std::string address;
    int64_t flagged = 0;
    int64_t requests = 0;
    // Flagged requests per rule.
    int64_t rule_requests[ANNOTATION_RULE_COUNT] = {};
    LoggedTime first_flagged;
    LoggedTime last_flagged;
    int64_t sessions = 0;
    int64_t outcome[STATUS_CLASSES] = {};
    int64_t bytes_2xx = 0;
    // The commonest paths of its flagged requests, without their query.
    std::vector<std::pair<std::string, int64_t>> top_paths;
    bool paths_exact = true;
    // The user agents of its flagged requests.
    int64_t agents = 0;
    bool agents_exact = true;
    std::pair<std::string, int64_t> top_agent;
    bool top_agent_exact = true;
    // Flagged requests per cell of the strip over the span of AttackData.
    std::vector<int64_t> strip;
};

// What the flagged requests of one rule were answered with.
struct RuleOutcome {
    int64_t by_class[STATUS_CLASSES] = {};
    // Answered 2xx with at least one byte of body.
    int64_t answered_with_body = 0;
};

// Flagged requests of one rule to one path (without its query) answered 2xx.
struct SuccessGroup {
    int rule = 0;
    std::string path;
    // The first variant (the path with its query, as requested) and how many
    // distinct ones came.
    std::string variant;
    int64_t variants = 0;
    bool variants_exact = true;
    int64_t requests = 0;
    int64_t bytes = 0;
    int64_t addresses = 0;
    bool addresses_exact = true;
    // The first addresses, in order of appearance.
    std::vector<std::string> first_addresses;
};

// How many addresses a group of possibly successful requests names.
constexpr size_t SUCCESS_ADDRESSES_SHOWN = 3;

struct AttackData {
    // Distinct addresses with a flagged request.
    int64_t attackers = 0;
    // The top attackers: by flagged requests, then by requests, then in
    // order of first appearance.
    std::vector<Attacker> top;
    RuleOutcome rules[ANNOTATION_RULE_COUNT];
    // Possibly successful requests, by requests, ties in order of first
    // appearance; at most the group limit of the sink.
    std::vector<SuccessGroup> successes;
    int64_t success_groups = 0;
    int64_t success_requests = 0;
    // Requests of the quieter groups dropped from a full table: they are in
    // no group.
    int64_t success_requests_ungrouped = 0;
    // The span of the passing entries' instants, in minutes, for the strips.
    int64_t first_minute = 0;
    int64_t last_minute = -1;
    // The minutes each cell of a strip stands for.
    int64_t strip_cell_minutes = 1;
};

// Gathers the attackers and the outcome of the flagged requests while the
// log is loaded, keeping no entry: per address its counts, and for an
// attacker a bounded summary (exact counts; paths and agents through
// bounded heavy-hitter tables). Counts only entries that pass the filter
// set, which is prepared when the sink is made and must not change during
// the load. Merges on a thread of its own from when it is made until
// finish() or its end.
class AttackSink : public EntrySink {
public:
    AttackSink(size_t top_count, size_t success_limit);
    ~AttackSink() override;
    AttackSink(const AttackSink &) = delete;
    AttackSink &operator=(const AttackSink &) = delete;

    void examine(EntryBlock &block) override;
    void commit(EntryBlock &block, int32_t first_index) override;

    // The figures, once the load is done. Called once.
    AttackData finish();

private:
    void stop_merger();

    struct State;
    std::unique_ptr<State> state_;
};

// The path of a request without its query, as the groups key it.
std::string_view path_without_query(std::string_view path);

// A time as "YYYY-MM-DD HH:MM:SS +HH:MM", the clock and offset the line
// wrote; "–" for none.
std::string format_logged_time(const LoggedTime &t);

#endif  // REPORT_ATTACK_SINK_H
