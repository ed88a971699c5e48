#ifndef ANNOTATE_CRS_CHECK_H
#define ANNOTATE_CRS_CHECK_H

// A second opinion on every request from the OWASP Core Rule Set, evaluated
// by libmodsecurity with what the log holds of the request: method, URI with
// query, protocol, a Host and the User-Agent and Referer when logged. Only
// with --crs: otherwise nothing here is called and the library is never set
// up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/store/entry_labels.h"
#include "input/store/log_entry.h"
#include "input/store/parsed_line.h"

// How many matched rule ids an entry keeps, and the score at which an entry
// counts as CRS-flagged (the Core Rule Set's own default threshold).
constexpr int CRS_MAX_RULES = 8;
constexpr int CRS_THRESHOLD = 5;

// The attack categories, as bits, from the rules' attack-* tags.
enum CrsCategory {
    CRS_SQLI,
    CRS_XSS,
    CRS_LFI,
    CRS_RFI,
    CRS_RCE,
    CRS_PHP,
    CRS_NODEJS,
    CRS_FIXATION,
    CRS_GENERIC,
    CRS_PROTOCOL,
    CRS_SCANNER,
    CRS_OTHER,
    CRS_CATEGORY_COUNT
};

// The label of a category as the tag list and the annotation show it
// ("CRS SQLi", ...).
const char *crs_category_label(int category);

// What the rules made of one request.
struct CrsVerdict {
    int32_t score = 0;  // the inbound anomaly score after phase 2
    int32_t rule_count = 0;
    int32_t rule_ids[CRS_MAX_RULES] = {};
    uint32_t categories = 0;  // bits of CrsCategory, of every matched rule
    bool refused = false;     // the engine would not take the request
};

// The request as the rules are given it, texts as logged (nginx's \xHH
// escapes still in them).
struct CrsRequest {
    std::string_view method;
    std::string_view uri;
    std::string_view protocol;  // "HTTP/1.1"; empty when the log has none
    std::string_view user_agent;
    std::string_view referrer;
};

// The rules directory of a run without --crs-rules= or QUENDRIL_CRS_RULES.
extern const char CRS_DEFAULT_RULES_DIR[];

// Loads the rules at paranoia level (1-4) from rules_dir (null: the
// environment's QUENDRIL_CRS_RULES, else the default). On failure prints the
// one German ERROR line and returns false; nothing is evaluated then.
bool crs_start(int level, const char *rules_dir);

// True once crs_start succeeded: the run evaluates every request.
bool crs_enabled();

// The store's labeller of a run with --crs: the annotator's rules and, for
// every request that names a method, the rules' verdict; set after
// crs_start succeeded.
const EntryLabeller &crs_labeller();

// For tests: later loads evaluate nothing, as without --crs; the loaded
// rules stay for a later crs_start.
void crs_disable();
int crs_level();

// Evaluates one request on the calling thread's own engine, without the
// memo. Safe from any number of threads at once.
CrsVerdict crs_evaluate(const CrsRequest &request);

// The verdict of a request, through the memo of request texts already seen
// (QUENDRIL_CRS_MEMO=0 turns it off). Null for a request no rule matched.
// The verdict lives for the run.
const CrsVerdict *crs_verdict_for(const CrsRequest &request);

// The request of a parsed line, line being the text it was parsed from; the
// protocol is read from the line right after the URI.
CrsRequest crs_request_of(const ParsedLine &fields, const char *line, size_t length);

// Text with nginx's \xHH escapes undone.
std::string crs_unescape(std::string_view text);

// What an entry holds of its verdict. An entry with a verdict carries the
// label bit CRS_RECORD_BIT (Entry::label_bits; annotation_rules() shows only
// the design's rules), and its annotation text sits in a record beside the
// verdict; entries no rule matched have none. A flagged entry's categories
// are the label bits from CRS_CATEGORY_SHIFT on.
constexpr uint32_t CRS_RECORD_BIT = uint32_t{1} << 31;
constexpr int CRS_CATEGORY_SHIFT = 19;

// The annotation bits and text of an entry: the design rules' own, and with
// a verdict the CRS categories (when flagged) and the record. Safe from any
// thread; texts live for the run.
struct CrsAnnotation {
    uint32_t rules;
    const char *text;
};
CrsAnnotation crs_annotation(uint32_t design_rules, const CrsVerdict *verdict);

// The verdict of an entry; null when none of the rules matched (or without
// --crs).
const CrsVerdict *crs_verdict_of(const Entry &e);

// The inbound anomaly score of an entry (0 without a verdict).
int crs_score_of(const Entry &e);

// True when the entry scored at or above CRS_THRESHOLD: what the attacker
// view and the summary count as CRS-flagged.
bool crs_flagged(const Entry &e);

// Entries of the run at or above the threshold, and requests the engine
// refused; counted as the entries are committed.
extern int32_t crs_flagged_count;
extern int32_t crs_refused_count;

// Counts what a committed entry adds to the two figures above.
void crs_count_entry(const Entry &e);

// The message of a rule id as the rules gave it, and the rule ids' messages
// known so far; for the report. Empty for an id never matched.
std::string crs_rule_message(int32_t rule_id);

#endif  // ANNOTATE_CRS_CHECK_H
