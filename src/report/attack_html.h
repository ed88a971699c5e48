#ifndef REPORT_ATTACK_HTML_H
#define REPORT_ATTACK_HTML_H

#include <string>

#include "report/report_sink.h"

// The page's section of the top attackers, each with a strip of its flagged
// requests over the span of the passing entries.
void append_attackers_section(std::string &out, const ReportData &d);

// The page's section "Erfolgreich beantwortet": the flagged requests that
// were answered 2xx, grouped by rule and path.
void append_successes_section(std::string &out, const ReportData &d);

// The head cells and one rule's cells of the answers to its flagged
// requests, for the rule table.
void append_rule_outcome_heads(std::string &out);
void append_rule_outcome_cells(std::string &out, const RuleOutcome &outcome);

#endif  // REPORT_ATTACK_HTML_H
