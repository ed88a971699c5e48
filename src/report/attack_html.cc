// As in the rest of the page: the shape is literals, every text from the log
// goes through html_text.h where it is written, numbers through a format of
// their own.
#include "report/attack_html.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "input/store/civil_date.h"
#include "report/html_text.h"

namespace {

// Limits for append_log_text_cut: an attacker's path gets 40, a success group's path and variant
// 90.
constexpr size_t CUT_ADDRESS = 70;
constexpr size_t CUT_PATH = 90;
constexpr size_t CUT_ATTACKER_PATH = 40;
constexpr size_t CUT_AGENT = 32;
constexpr int STRIP_WIDTH = 160;
constexpr int STRIP_HEIGHT = 16;

void
append_count_cell(std::string &out, int64_t n)
{
    out += "<td class=\"n\">";
    append_count(out, n);
    out += "</td>";
}

void
append_logged_time(std::string &out, const LoggedTime &t)
{
    out += "<span class=\"z\">";
    append_html_escaped(out, format_logged_time(t));
    out += "</span>";
}

// An instant's minute, as UTC.
void
append_utc_minute(std::string &out, int64_t minute)
{
    // The zone is literal because logged_time_of has already subtracted each entry's offset; an
    // entry without a zone counts as UTC there.
    LogTime t = minutes_to_log_time(minute);
    char text[48];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d +00:00", t.year, t.month, t.day, t.hour, t.minute);
    out += text;
}

// Draws one attacker's strip as inline SVG, one bar for each cell that has requests. attacker_of
// sizes every strip from the span of the whole load, so cell i covers the same minutes in every
// row. top is a divisor and must be at least 1.
void
append_strip(std::string &out, const Attacker &a, const AttackData &d, int64_t top)
{
    // Also keeps the cell width below from being divided by zero.
    if (a.strip.empty())
        return;
    int64_t width_minutes = d.strip_cell_minutes;
    double cell = static_cast<double>(STRIP_WIDTH) / static_cast<double>(a.strip.size());
    char buffer[256];
    // snprintf cuts what does not fit, so a longer label must stay within the buffer or the tag is
    // left open.
    snprintf(buffer, sizeof buffer,
             "<svg class=\"streifen\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
             "aria-label=\"verdächtige Anfragen über die Zeit\">",
             STRIP_WIDTH, STRIP_HEIGHT, STRIP_WIDTH, STRIP_HEIGHT);
    out += buffer;
    snprintf(buffer, sizeof buffer, "<rect class=\"zeile\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>",
             STRIP_WIDTH, STRIP_HEIGHT);
    out += buffer;
    for (size_t i = 0; i < a.strip.size(); i++) {
        // Without this skip the minimum height below would draw a bar for a cell with no requests.
        int64_t n = a.strip[i];
        if (n == 0)
            continue;
        // One scale for all strips: the busiest cell of any of them.
        double h = std::max(4.0, STRIP_HEIGHT * static_cast<double>(n) / static_cast<double>(top));
        // SVG counts y downwards, so STRIP_HEIGHT - h stands the bar on the bottom edge. With top
        // 200, a cell of 50 gives h = 16 * 50 / 200 = 4 and y = 12; a cell of 10 would give 0.8
        // and is raised to 4, so small counts look alike and only the title tells them apart.
        snprintf(buffer, sizeof buffer,
                 "<rect class=\"verdacht\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>",
                 cell * static_cast<double>(i), STRIP_HEIGHT - h, std::max(cell, 1.0), h);
        out += buffer;
        // The title names the first minute of the cell: with cells of 30 minutes, cell 4 starts
        // 120 minutes after first_minute.
        append_utc_minute(out, d.first_minute + static_cast<int64_t>(i) * width_minutes);
        out += ": ";
        append_count(out, n);
        out += " verdächtige Anfragen</title></rect>";
    }
    out += "</svg>";
}

// Writes the cells in the order of the table head in append_attackers_section; a column added or
// moved here must change there too.
void
append_attacker_row(std::string &out, size_t rank, const Attacker &a, const AttackData &d, int64_t top)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "<tr><td class=\"n\">%zu</td><td class=\"t z\">", rank);
    out += buffer;
    append_log_text_cut(out, a.address, CUT_ADDRESS);
    out += "</td>";
    append_count_cell(out, a.flagged);
    append_count_cell(out, a.requests);
    append_count_cell(out, a.sessions);
    // status_class puts 2xx at index 0 and 5xx at 3, the order of the heads. Statuses outside 200
    // to 599 have no class, so these cells can add up to less than a.flagged.
    for (int c = 0; c < STATUS_CLASSES; c++)
        append_count_cell(out, a.outcome[c]);
    append_count_cell(out, a.bytes_2xx);
    out += "<td>";
    append_strip(out, a, d, top);
    out += "</td><td>";
    // Rules without requests are skipped, so the index r cannot tell whether a break is due.
    bool first = true;
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        if (a.rule_requests[r] == 0)
            continue;
        if (!first)
            out += "<br>";
        out += "<span class=\"z\">";
        append_html_escaped(out, rule_label_of(r));
        out += " (";
        // A request counts under each rule it matched, so these numbers can add up to more than
        // a.flagged.
        append_count(out, a.rule_requests[r]);
        out += ")</span>";
        first = false;
    }
    out += "</td><td>";
    // First and last are chosen by instant but printed in their own logged zones: 12:00 +0200
    // comes before 11:30 +0000, though its clock reads later.
    append_logged_time(out, a.first_flagged);
    out += "<br>";
    append_logged_time(out, a.last_flagged);
    out += "</td><td class=\"t breit\">";
    for (size_t k = 0; k < a.top_paths.size(); k++) {
        if (k > 0)
            out += "<br>";
        append_log_text_cut(out, a.top_paths[k].first, CUT_ATTACKER_PATH);
        out += a.paths_exact ? " (" : " (~";
        append_count(out, a.top_paths[k].second);
        out += ")";
    }
    out += "</td><td class=\"t breit\">";
    out += a.agents_exact ? "" : "mindestens ";
    append_count(out, a.agents);
    out += ", häufigster:<br>";
    append_log_text_cut(out, a.top_agent.first, CUT_AGENT);
    // The number of agents and the commonest agent's count come from separate tables, of 4096 and
    // 8 places, so the first can be exact while the second carries the tilde.
    out += a.top_agent_exact ? " (" : " (~";
    append_count(out, a.top_agent.second);
    out += ")</td></tr>\n";
}

}  // namespace

void
append_attackers_section(std::string &out, const ReportData &d)
{
    const AttackData &a = d.attacks;
    // The 20 is literal text, while the number of rows follows the top_count given to AttackSink;
    // keep the two in step.
    out += "<section id=\"angreifer\">\n<h2>Top 20 Angreifer</h2>\n";
    if (a.top.empty()) {
        out += "<p class=\"leer\">Keine verdächtigen Anfragen in den gefilterten Daten gefunden.</p>\n</section>\n";
        return;
    }
    // The 30 minutes are literal as well; add_to_sessions goes by SESSION_GAP_SECONDS.
    out += "<p class=\"legende\">Adressen mit mindestens einer verdächtigen Anfrage, nach verdächtigen Anfragen "
           "geordnet, dann nach allen Anfragen. Eine Sitzung endet nach 30 Minuten ohne verdächtige Anfrage. Die "
           "Antworten zählen die verdächtigen Anfragen nach Statusklasse. Der Verlauf zeigt die verdächtigen "
           "Anfragen von ";
    append_utc_minute(out, a.first_minute);
    out += " bis ";
    append_utc_minute(out, a.last_minute);
    out += ", alle Streifen in einem Maßstab.</p>\n";
    out += "<div class=\"breit\"><table>\n<thead><tr><th class=\"n\">Rang</th><th>IP-Adresse</th><th class=\"n\">verdächtig</th>"
           "<th class=\"n\">Anfragen</th><th class=\"n\">Sitzungen</th><th class=\"n\">2xx</th>"
           "<th class=\"n\">3xx</th><th class=\"n\">4xx</th><th class=\"n\">5xx</th><th class=\"n\">Bytes 2xx</th>"
           "<th>Verlauf</th><th>Regeln</th><th>verdächtig von, bis</th><th>häufigste Pfade</th>"
           "<th>User Agents</th></tr></thead>\n<tbody>\n";
    // Taken over all shown attackers before the first row is written; starting at 1 keeps the
    // divisor in append_strip above zero.
    int64_t top = 1;
    for (const Attacker &x : a.top)
        for (int64_t n : x.strip)
            top = std::max(top, n);
    for (size_t i = 0; i < a.top.size(); i++)
        append_attacker_row(out, i + 1, a.top[i], a, top);
    out += "</tbody>\n</table></div>\n<p>Insgesamt ";
    // Counts every address with a flagged request, not just the rows above.
    append_count(out, a.attackers);
    out += " Adressen mit verdächtigen Anfragen.</p>\n</section>\n";
}

// Writes one row per pair of rule and path, already sorted by finish. A request that matched two
// rules stands in two groups, so the rows can add up to more than success_requests, which counts
// it once.
void
append_successes_section(std::string &out, const ReportData &d)
{
    const AttackData &a = d.attacks;
    out += "<section id=\"erfolgreich\">\n<h2>Erfolgreich beantwortet</h2>\n";
    if (a.successes.empty()) {
        out += "<p class=\"leer\">Keine verdächtige Anfrage wurde mit 2xx beantwortet.</p>\n</section>\n";
        return;
    }
    out += "<p class=\"legende\">Verdächtige Anfragen mit einer 2xx-Antwort, nach Regel und Pfad ohne Abfrage: "
           "hier beginnt die Frage, ob ein Angriff gelang.</p>\n";
    out += "<div class=\"breit\"><table>\n<thead><tr><th>Regel</th><th>Pfad</th><th class=\"n\">Anfragen</th><th class=\"n\">Bytes</th>"
           "<th class=\"n\">Varianten</th><th>Beispiel</th><th class=\"n\">Adressen</th><th>erste Adressen</th>"
           "</tr></thead>\n<tbody>\n";
    for (const SuccessGroup &g : a.successes) {
        out += "<tr><td>";
        append_html_escaped(out, rule_label_of(g.rule));
        out += "</td><td class=\"t\">";
        append_log_text_cut(out, g.path, CUT_PATH);
        out += "</td>";
        append_count_cell(out, g.requests);
        append_count_cell(out, g.bytes);
        out += "<td class=\"n\">";
        out += g.variants_exact ? "" : "≥";
        append_count(out, g.variants);
        out += "</td><td class=\"t\">";
        // The request target that opened the group, as an example of its variants.
        append_log_text_cut(out, g.variant, CUT_PATH);
        out += "</td><td class=\"n\">";
        out += g.addresses_exact ? "" : "≥";
        append_count(out, g.addresses);
        out += "</td><td class=\"t\">";
        for (size_t k = 0; k < g.first_addresses.size(); k++) {
            if (k > 0)
                out += "<br>";
            out += "<span class=\"z\">";
            append_log_text_cut(out, g.first_addresses[k], CUT_ADDRESS);
            out += "</span>";
        }
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n<p>Insgesamt ";
    // Groups still in the table at the end of the run, including those beyond the limit of rows.
    append_count(out, a.success_groups);
    out += " Gruppen; ";
    append_count(out, a.success_requests);
    out += " verdächtige Anfragen wurden mit 2xx beantwortet.";
    // Above zero only after drop_quieter_groups has thrown groups out to make room.
    if (a.success_requests_ungrouped > 0) {
        out += " Weitere ";
        append_count(out, a.success_requests_ungrouped);
        out += " Anfragen in keiner Gruppe: die Tabelle der Gruppen ist voll.";
    }
    out += "</p>\n</section>\n";
}

void
append_rule_outcome_heads(std::string &out)
{
    out += "<th class=\"n\">2xx</th><th class=\"n\">3xx</th><th class=\"n\">4xx</th><th class=\"n\">5xx</th>"
           "<th class=\"n\">2xx mit Inhalt</th>";
}

// Must match append_rule_outcome_heads cell for cell. The last cell is a part of the 2xx cell: of
// ten 2xx answers, three with zero bytes, it shows 7.
void
append_rule_outcome_cells(std::string &out, const RuleOutcome &outcome)
{
    for (int c = 0; c < STATUS_CLASSES; c++)
        append_count_cell(out, outcome.by_class[c]);
    append_count_cell(out, outcome.answered_with_body);
}
