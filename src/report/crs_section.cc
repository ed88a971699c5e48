/*
 * Sums up CRS verdicts while the log is loaded and later turns the sums into one HTML section.
 * Both halves meet in a single file-wide record: constructing the sink clears it and marks it
 * used, each committed block adds to it, and append_crs_section only reads it. Rules and addresses
 * are kept in vectors in order of first appearance, with hash maps that give the position of a
 * known key. The section sorts copies of these vectors, so it must be built after the last commit
 * but leaves the sums intact.
 */
#include "report/crs_section.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotate/crs_check.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "report/html_text.h"

namespace {

struct RuleCount {
    int32_t id;
    int64_t hits;
};

struct AddressScore {
    std::string address;
    int64_t score = 0;
    int64_t flagged = 0;
    int64_t requests = 0;  // requests with a verdict
};

// What the sink gathered; the committer alone writes it, the page reads it
// after the load.
struct Gathered {
    // Set by the sink's constructor; without a sink the section is left out altogether instead of
    // showing zeros.
    bool used = false;
    int64_t with_verdict = 0;
    int64_t flagged = 0;
    // Counts flagged entries per category. An entry with several categories counts in each of
    // them, so the sum can exceed flagged.
    int64_t categories[CRS_CATEGORY_COUNT] = {};
    // Maps a rule id to its position in rules. Positions stay valid because rules only grows at
    // its end; address_index and addresses work the same way.
    std::unordered_map<int32_t, size_t> rule_index;
    std::vector<RuleCount> rules;  // in order of first match
    std::unordered_map<std::string, size_t> address_index;
    std::vector<AddressScore> addresses;  // in order of first appearance
};
Gathered gathered;

constexpr size_t CUT_ADDRESS = 50;
constexpr size_t CUT_MESSAGE = 120;

void
append_number(std::string &out, int64_t n)
{
    out += std::to_string(n);
}

}  // namespace

CrsReportSink::CrsReportSink()
{
    // Starting from a fresh record drops whatever an earlier sink gathered, so two sinks cannot be
    // in use side by side.
    gathered = Gathered();
    gathered.used = true;
}

void
CrsReportSink::commit(EntryBlock &block, int32_t first_index)
{
    (void)first_index;
    // Asked once per block, so that without an active filter no entry needs the filter test.
    bool all = !any_filter_active();
    for (const Entry &e : block.entries) {
        const CrsVerdict *v = crs_verdict_of(e);
        if (v == nullptr || (!all && !entry_passes(e)))
            continue;
        gathered.with_verdict++;
        // The German texts of the section spell out a score of 5, so a change of CRS_THRESHOLD has
        // to reach them too.
        bool flagged = v->score >= CRS_THRESHOLD;
        if (flagged) {
            gathered.flagged++;
            // Bit c of the mask stands for category c: a mask of binary 101 adds one to categories
            // 0 and 2.
            for (int c = 0; c < CRS_CATEGORY_COUNT; c++)
                gathered.categories[c] += (v->categories >> c) & 1u;
        }
        // Rules are counted for every entry that got this far, flagged or not, unlike the
        // categories.
        for (int i = 0; i < v->rule_count; i++) {
            // The size before the push is the position the new element will get: with two rules
            // known, a new id is mapped to 2 and then stored as rules[2]. For a known id
            // try_emplace changes nothing and returns the old position.
            auto [it, added] = gathered.rule_index.try_emplace(v->rule_ids[i], gathered.rules.size());
            if (added)
                gathered.rules.push_back({v->rule_ids[i], 0});
            gathered.rules[it->second].hits++;
        }
        auto [it, added] = gathered.address_index.try_emplace(std::string(e.ip_address(), e.ip_address_length()),
                                                              gathered.addresses.size());
        if (added)
            gathered.addresses.push_back({it->first});
        // The reference is taken only after the push_back, which may move the elements.
        AddressScore &a = gathered.addresses[it->second];
        a.score += v->score;
        a.flagged += flagged;
        a.requests++;
    }
}

void
append_crs_section(std::string &out)
{
    if (!crs_enabled() || !gathered.used)
        return;
    out += "<section id=\"crs\">\n<h2>Core Rule Set (Stufe ";
    append_number(out, crs_level());
    out += ")</h2>\n<p>";
    append_number(out, gathered.flagged);
    out += " gefilterte Einträge ab Score 5, ";
    append_number(out, gathered.with_verdict);
    out += " mit mindestens einer passenden Regel.</p>\n";
    // This path closes the section itself, since the tables and the closing tag at the end are not
    // reached.
    if (gathered.with_verdict == 0) {
        out += "<p class=\"leer\">Keine CRS-Regel hat angeschlagen.</p>\n</section>\n";
        return;
    }
    out += "<h3>Kategorien der markierten Einträge</h3>\n<table>\n<thead><tr><th>Kategorie</th>"
           "<th class=\"n\">Einträge</th></tr></thead>\n<tbody>\n";
    // When verdicts exist but none reaches the threshold, this table keeps its heading and has no
    // rows, while the two tables below are still filled.
    for (int c = 0; c < CRS_CATEGORY_COUNT; c++) {
        if (gathered.categories[c] == 0)
            continue;
        out += "<tr><td>";
        append_html_escaped(out, crs_category_label(c));
        out += "</td><td class=\"n\">";
        append_number(out, gathered.categories[c]);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";

    // Most hits first; ties in order of first match (a stable sort).
    std::vector<RuleCount> rules = gathered.rules;
    // Sorting the copy matters: rule_index holds positions in gathered.rules, which a sort in
    // place would make wrong for any later commit.
    std::stable_sort(rules.begin(), rules.end(), [](const RuleCount &a, const RuleCount &b) { return a.hits > b.hits; });
    if (rules.size() > CRS_SECTION_TOP)
        rules.resize(CRS_SECTION_TOP);
    out += "<h3>Häufigste Regeln</h3>\n<table>\n<thead><tr><th>Regel</th><th>Meldung</th>"
           "<th class=\"n\">Treffer</th></tr></thead>\n<tbody>\n";
    for (const RuleCount &r : rules) {
        out += "<tr><td>";
        append_number(out, r.id);
        out += "</td><td class=\"t\">";
        append_log_text_cut(out, crs_rule_message(r.id), CUT_MESSAGE);
        out += "</td><td class=\"n\">";
        append_number(out, r.hits);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";

    std::vector<AddressScore> addresses = gathered.addresses;
    // The sum decides, not the number of flagged entries: ten entries of score 2 give 20 and rank
    // above a single one of 15, though their flagged column shows 0.
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const AddressScore &a, const AddressScore &b) { return a.score > b.score; });
    if (addresses.size() > CRS_SECTION_TOP)
        addresses.resize(CRS_SECTION_TOP);
    out += "<h3>IP-Adressen nach summiertem Score</h3>\n<table>\n<thead><tr><th>IP-Adresse</th>"
           "<th class=\"n\">Score</th><th class=\"n\">ab Score 5</th><th class=\"n\">mit Treffer</th></tr></thead>\n"
           "<tbody>\n";
    for (const AddressScore &a : addresses) {
        out += "<tr><td class=\"t\">";
        append_log_text_cut(out, a.address, CUT_ADDRESS);
        out += "</td><td class=\"n\">";
        append_number(out, a.score);
        out += "</td><td class=\"n\">";
        append_number(out, a.flagged);
        out += "</td><td class=\"n\">";
        append_number(out, a.requests);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
}
