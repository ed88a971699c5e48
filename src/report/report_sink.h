#ifndef REPORT_REPORT_SINK_H
#define REPORT_REPORT_SINK_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "annotate/annotator.h"
#include "input/read/log_loader.h"
#include "report/attack_sink.h"

// An instant: seconds from 1970-01-01 00:00 UTC, from a log line's clock
// time and the offset it was written with (a line without one counts as
// UTC). Entries of two zones, or of both sides of a change of summer time,
// are ordered by it as they happened.
struct ReportTime {
    int64_t seconds = INT64_MAX;
    int16_t zone = NO_ZONE_OFFSET;  // the offset the line was written with
    bool known() const { return seconds != INT64_MAX; }
};

// One key of a top list with what its entries did.
struct ReportKeyRow {
    std::string key;
    int64_t requests = 0;
    int64_t flagged = 0;
    uint32_t rules = 0;
    bool cut = false;  // the load cut the key at its field width
    ReportTime first;
    ReportTime last;
};

struct ReportRule {
    int64_t hits = 0;
    int64_t addresses = 0;
    ReportTime first;
    ReportTime last;
    // The most frequent URL paths, ties in order of first appearance.
    std::vector<std::pair<std::string, int64_t>> top_paths;
    // Empty while every path of the rule could be counted; else, for each
    // of top_paths, how far its count may lie above the true one (a rule
    // with more distinct paths than it keeps counts is counted in bounded
    // room).
    std::vector<int64_t> top_path_errors;
    // For each of top_paths: the load cut it at its field width.
    std::vector<bool> top_path_cut;
};

// One time step of the timeline.
struct ReportStep {
    int64_t requests = 0;
    int64_t flagged = 0;
    int64_t client_errors = 0;  // answered 4xx
    int64_t server_errors = 0;  // answered 5xx
    int64_t hits[ANNOTATION_RULE_COUNT] = {};
};

struct ReportFile {
    std::string path;
    int64_t loaded = 0;
    int64_t passing = 0;
};

// What the page shows, over the entries that pass the filter set.
struct ReportData {
    std::vector<ReportFile> files;
    int64_t loaded = 0;
    int64_t passing = 0;
    int64_t flagged = 0;         // passing entries with at least one rule
    int64_t loaded_flagged = 0;  // loaded entries with at least one rule
    int64_t rule_hits = 0;       // rules fired on passing entries
    ReportTime first;
    ReportTime last;
    // The timeline: steps of step_minutes minutes, the first one starting at
    // minute first_step_minute (minutes from 1970-01-01 of the clock of
    // display_zone).
    int64_t step_minutes = 1;
    int64_t first_step_minute = 0;
    std::vector<ReportStep> steps;
    // The offset every time of the page is shown in, steps included: that
    // of the first passing entry of the load, so that the page reads in
    // the clock of the server's own log.
    int16_t display_zone = NO_ZONE_OFFSET;
    ReportRule rules[ANNOTATION_RULE_COUNT];
    std::vector<ReportKeyRow> top_addresses;
    int64_t distinct_addresses = 0;
    std::vector<ReportKeyRow> top_agents;
    int64_t distinct_agents = 0;
    // By count, highest first; ties in order of first appearance.
    std::vector<std::pair<int32_t, int64_t>> statuses;
    std::vector<std::pair<std::string, int64_t>> methods;
    // The attackers, the answers per rule and the possibly successful requests.
    AttackData attacks;
};

// How many rows the top lists of the page hold.
constexpr size_t REPORT_TOP_COUNT = 20;
// How many groups of possibly successful requests the page lists.
constexpr size_t REPORT_SUCCESS_GROUPS = 50;
// How many URL paths each rule lists.
constexpr size_t REPORT_RULE_PATHS = 3;

// Gathers the aggregates of the page while the log is loaded, keeping no
// entry: each block is summed up on the thread that parsed it, and the sums
// are merged in reading order, so every "first appearance" is that of the
// load order. Counts only entries that pass the filter set, which is prepared
// when the sink is made and must not change during the load.
class ReportSink : public EntrySink {
public:
    ReportSink();
    ~ReportSink() override;
    ReportSink(const ReportSink &) = delete;
    ReportSink &operator=(const ReportSink &) = delete;

    void examine(EntryBlock &block) override;
    void commit(EntryBlock &block, int32_t first_index) override;

    // The page's figures once the load is done.
    ReportData finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Minutes from 1970-01-01 of the clock a log time was written in; days,
// months and years out of their ranges are counted on like a calendar.
int64_t log_time_minutes(const LogTime &t);

// The clock time of minutes from 1970-01-01 (seconds 0).
LogTime minutes_to_log_time(int64_t minutes);

// The timeline's step in minutes for a span from first to last minute: the
// finest of 1, 5, 60 and 1440 that needs at most 200 steps, past that as
// many days as keep it to 200.
int64_t choose_step_minutes(int64_t first_minute, int64_t last_minute);

#endif  // REPORT_REPORT_SINK_H
