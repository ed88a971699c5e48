// The page's shape is written here as literals; every value from the log is
// passed through the escaping of html_text.h at the point where it is
// written, and numbers go through a format of their own. No markup is ever
// put together from log text. The Content-Security-Policy in the head is
// the second wall: even a missed escape could neither run script nor load
// anything.
#include "report/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "report/attack_html.h"
#include "report/crs_section.h"
#include "report/html_text.h"

namespace {

// Appends a formatted text made of the page's own literals and numbers only.
__attribute__((format(printf, 2, 3))) void
appendf(std::string &out, const char *format, ...)
{
    // At most 511 characters of one call are kept. vsnprintf returns the length the whole text
    // would have had, hence the min below; a negative result appends nothing. Texts that could be
    // longer are appended to out directly.
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// These limits shorten a value for display on the page. That is separate from the cut a value may
// have had while loading, which append_cut_mark shows. Addresses use CUT_AGENT as well.
constexpr size_t CUT_PATH = 90;
constexpr size_t CUT_AGENT = 70;
constexpr size_t CUT_FILE = 120;

// Chart geometry, in SVG user units.
constexpr int CHART_WIDTH = 960;
// The space on the left holds the row labels, which are aligned to end 6 units before the plot.
constexpr int PLOT_LEFT = 170;
// 960 - 170 - 10 = 780, so every plot runs from 170 to 950.
constexpr int PLOT_WIDTH = CHART_WIDTH - PLOT_LEFT - 10;
constexpr int ROW_HEIGHT = 18;

// The style has to be inside the page, since the policy in the head permits inline style but no
// stylesheet from elsewhere. The shades s1 to s5 appear twice, as background for the legend and as
// fill for the cells; change both together. Their names are put together from the result of
// shade_of.
const char STYLE[] =
    "body{font-family:sans-serif;margin:1.5em;color:#1d1d1f;background:#fff;max-width:1100px}"
    "h1{font-size:1.5em;margin-bottom:.2em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:.9em}th,td{padding:.2em .6em;text-align:left;vertical-align:top}"
    "tbody tr:nth-child(odd){background:#f4f4f6}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "table.kopf th{font-weight:normal;color:#555}code{font-size:.95em;overflow-wrap:anywhere}"
    "td.t{overflow-wrap:anywhere}.z,td.ip{white-space:nowrap}svg{height:auto;display:block}"
    ".breit{overflow-x:auto;max-width:100%}.breit svg{width:100%;min-width:768px}"
    "p,h1,h2{overflow-wrap:anywhere}"
    ".legende span.z{margin:0}"
    ".feld{display:inline-block;width:.9em;height:.9em;vertical-align:middle;margin:0 .2em 0 .8em}"
    "span.s1{background:#fbd5cf}span.s2{background:#f4a293}span.s3{background:#e5675a}"
    "span.s4{background:#c0392b}"
    "span.s5{background:#7b1c13}.kurz{color:#8a4b00;font-size:.85em;white-space:nowrap}"
    ".c4{fill:#e69f00}.c5{fill:#6a3d9a}.legende .c4{color:#e69f00}.legende .c5{color:#6a3d9a}"
    "svg text{font-family:sans-serif;font-size:13px;fill:#333}.leer{color:#777}"
    ".anfragen{fill:#8aa8c8}.verdacht{fill:#c0392b}.balken{fill:#5b7fa6}.achse{stroke:#999;stroke-width:1}"
    ".s1{fill:#fbd5cf}.s2{fill:#f4a293}.s3{fill:#e5675a}.s4{fill:#c0392b}.s5{fill:#7b1c13}"
    ".zeile{fill:#f4f4f6}.legende span{margin:0 .2em 0 1em}.legende .a{color:#8aa8c8}.legende .v{color:#c0392b}"
    ".breit svg.streifen{max-width:none;width:160px;min-width:0;height:16px}td.breit{min-width:14em}";

// The offset every time of the page is shown in (ReportData::display_zone),
// set for the length of one render_report_page.
int16_t shown_zone = NO_ZONE_OFFSET;

// An instant in the page's clock, with the offset named.
void
append_time(std::string &out, const ReportTime &t)
{
    if (!t.known()) {
        out += "–";
        return;
    }
    int64_t local = t.seconds + zone_offset_seconds(shown_zone);
    // Division rounds toward zero, so instants before 1970 are rounded down by hand. For local =
    // -1 this gives minute -1 and, below, second 59; for -60 it gives minute -1 and second 0. The
    // seconds thus stay within 0 to 59.
    int64_t minutes = local >= 0 ? local / 60 : -((-local + 59) / 60);
    LogTime lt = minutes_to_log_time(minutes);
    // Six characters such as +02:00 and the terminator.
    char offset[7];
    format_zone_offset(shown_zone, offset);
    appendf(out, "<span class=\"z\">%04d-%02d-%02d %02d:%02d:%02d %s</span>", lt.year, lt.month, lt.day, lt.hour, lt.minute,
            static_cast<int>(local - minutes * 60), offset);
}

// The offset of the page's clock, as "+02:00".
void
append_zone(std::string &out)
{
    char offset[7];
    format_zone_offset(shown_zone, offset);
    out += offset;
}

// A count of the page: with German thousands separators.
std::string
count_text(int64_t value)
{
    std::string text;
    append_count(text, value);
    return text;
}

// The start of a step, as precise as the step needs.
void
append_step_time(std::string &out, int64_t minute, int64_t step_minutes)
{
    // No offset is added here: the minute passed in is already on the page's clock, unlike the
    // instants that append_time receives.
    LogTime t = minutes_to_log_time(minute);
    if (step_minutes >= 1440)
        appendf(out, "%04d-%02d-%02d", t.year, t.month, t.day);
    else
        appendf(out, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

void
append_step_name(std::string &out, int64_t step_minutes)
{
    // The last branch divides by 1440, so 10080 minutes read as 7 Tage. It expects whole days; a
    // step length between an hour and a day would need a branch of its own.
    if (step_minutes == 1)
        out += "1 Minute";
    else if (step_minutes < 60)
        appendf(out, "%lld Minuten", static_cast<long long>(step_minutes));
    else if (step_minutes == 60)
        out += "1 Stunde";
    else if (step_minutes == 1440)
        out += "1 Tag";
    else
        appendf(out, "%lld Tage", static_cast<long long>(step_minutes / 1440));
}

// A step's span for a title: its start and the start of the next step, in
// the page's clock.
void
append_step_span(std::string &out, const ReportData &d, size_t i)
{
    // Steps lie end to end from the first one. With steps of 10 minutes, step 3 begins 30 minutes
    // after the first and is shown as ending at 40, where step 4 begins.
    int64_t start = d.first_step_minute + static_cast<int64_t>(i) * d.step_minutes;
    append_step_time(out, start, d.step_minutes);
    out += " bis ";
    append_step_time(out, start + d.step_minutes, d.step_minutes);
    out += " ";
    append_zone(out);
}

// Marks a value that the load cut at its field width.
void
append_cut_mark(std::string &out, bool cut)
{
    if (cut)
        out += " <span class=\"kurz\" title=\"Beim Laden auf die Feldbreite gekürzt\">[gekürzt]</span>";
}

void
append_percent(std::string &out, int64_t part, int64_t whole)
{
    // An empty whole gives 0,0 % instead of a division by zero. One of three gives 33,3 %.
    double p = whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.1f", p);
    // The number is formatted with a point and then given the German decimal comma.
    for (char *c = buffer; *c != '\0'; c++)
        if (*c == '.')
            *c = ',';
    out += buffer;
    out += " %";
}

// Turns a rule's number into the single-bit mask that annotation_text takes: rule 3 becomes 8. The
// number must be below 32.
const char *
rule_label(int rule)
{
    return annotation_text(uint32_t{1} << rule);
}

void
append_rule_labels(std::string &out, uint32_t rules)
{
    if (rules == 0) {
        out += "<span class=\"leer\">–</span>";
        return;
    }
    bool first = true;
    // Each pass handles the lowest set bit and then clears it, so labels come in order of rule
    // number. Bits 1 and 3 set give rule 1, then rule 3. The loop condition also keeps
    // __builtin_ctz from being called with 0, where its result is undefined.
    for (uint32_t bits = rules; bits != 0; bits &= bits - 1) {
        if (!first)
            out += ", ";
        append_html_escaped(out, rule_label(__builtin_ctz(bits)));
        first = false;
    }
}

// The two totals must not be mixed up: the loaded figures cover the whole load, the passing ones
// what the filters let through. The path and the filter arguments come from outside the page's own
// text and are escaped like values from the log.
void
append_head(std::string &out, const ReportData &d, const ReportRun &run)
{
    out += "<section id=\"kopf\">\n<table class=\"kopf\">\n<tbody>\n";
    out += "<tr><th>Eingabe</th><td class=\"t\"><code>";
    append_log_text(out, run.input_path);
    out += "</code></td></tr>\n";
    out += "<tr><th>Geladen</th><td><span id=\"geladen\">" + count_text(d.loaded) +
           "</span> Einträge, alle gelesenen</td></tr>\n";
    // A negative number leaves the row out altogether, while 0 is shown as zero skipped lines.
    if (run.skipped_lines >= 0)
        out += "<tr><th>Übersprungen</th><td><span id=\"uebersprungen\">" + count_text(run.skipped_lines) +
               "</span> fehlerhafte Zeilen</td></tr>\n";
    out += "<tr><th>Gefiltert</th><td><span id=\"gefiltert\">" + count_text(d.passing) +
           "</span> Einträge entsprechen den Kriterien</td></tr>\n";
    // This row counts rule hits and flagged requests over everything loaded; the row after it
    // gives the same pair for the filtered entries, so the two differ when a filter removes
    // flagged requests.
    out += "<tr><th>Alle geladenen Einträge</th><td><span id=\"muster\">" +
           count_text(run.suspicious_patterns) +
           "</span> Regeltreffer (verdächtige Muster) in <span id=\"verdaechtig_geladen\">" +
           count_text(d.loaded_flagged) + "</span> verdächtigen Anfragen</td></tr>\n";
    out += "<tr><th>Gefilterte Einträge</th><td><span id=\"treffer\">" + count_text(d.rule_hits) +
           "</span> Regeltreffer in <span id=\"verdaechtig\">" + count_text(d.flagged) +
           "</span> verdächtigen Anfragen</td></tr>\n";
    out += "<tr><th>Erste Anfrage</th><td><span id=\"erste\">";
    append_time(out, d.first);
    out += "</span></td></tr>\n<tr><th>Letzte Anfrage</th><td><span id=\"letzte\">";
    append_time(out, d.last);
    out += "</span></td></tr>\n<tr><th>Zeiten</th><td>in UTC";
    append_zone(out);
    out += ", dem Versatz der zuerst gelesenen gefilterten Anfrage; nach dem Zeitpunkt geordnet, über "
           "Zeitzonen und Sommerzeit hinweg</td></tr>\n<tr><th>Aktive Filter</th><td class=\"t\">";
    if (run.filter_args.empty()) {
        out += "keine Filter gesetzt";
    } else {
        out += "<code>";
        append_log_text(out, run.filter_args);
        out += "</code>";
    }
    out += "</td></tr>\n</tbody>\n</table>\n";
    out += "<p>Eine Anfrage, die drei Regeln auslöst, ist eine verdächtige Anfrage und zählt drei "
           "Regeltreffer. Alles unter dem Kopf zählt die gefilterten Einträge.</p>\n";

    out += "<h2>Dateien</h2>\n";
    // The sections below handle an empty result in the same way: a sentence in place of a table or
    // chart, with the section still closed properly.
    if (d.files.empty()) {
        out += "<p class=\"leer\">Keine Einträge geladen.</p>\n";
    } else {
        out += "<div class=\"breit\"><table>\n<thead><tr><th>Datei</th><th class=\"n\">Einträge</th>"
               "<th class=\"n\">gefiltert</th></tr></thead>\n<tbody>\n";
        for (const ReportFile &f : d.files) {
            out += "<tr><td class=\"t\">";
            append_log_text_cut(out, f.path, CUT_FILE);
            out += "</td><td class=\"n\">" + count_text(f.loaded) + "</td><td class=\"n\">" +
                   count_text(f.passing) + "</td></tr>\n";
        }
        out += "</tbody>\n</table></div>\n";
    }
    out += "</section>\n";
}

// A row of bars under the timeline, scaled to its own largest step, which
// its label names: a few 5xx among many requests still show, and an outage
// fills the row.
void
append_status_row(std::string &out, const ReportData &d, int y, int height, const char *css, const char *what,
                  int64_t ReportStep::*count)
{
    // The member pointer count selects the field to draw, so one function serves both the 4xx and
    // the 5xx row. With no such responses top stays 0: the label and the axis are still drawn, but
    // the bar loop does not start, and nothing is divided by 0.
    int64_t top = 0;
    for (const ReportStep &s : d.steps)
        top = std::max(top, s.*count);
    appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n", PLOT_LEFT - 6, y + 12, what);
    appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">bis ", PLOT_LEFT - 6, y + 25);
    out += count_text(top);
    out += "</text>\n";
    appendf(out, "<line class=\"achse\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", PLOT_LEFT, y + height,
            PLOT_LEFT + PLOT_WIDTH, y + height);
    // Relies on steps not being empty, which append_timeline checks before calling.
    double width = static_cast<double>(PLOT_WIDTH) / static_cast<double>(d.steps.size());
    // A gap of one unit separates the bars as long as a step is wider than 3. With 100 steps the
    // width is 7.8 and the bar 6.8; with 600 steps it is 1.3 and used in full. The floor of 0.5
    // keeps very narrow bars visible.
    double bar = std::max(width - (width > 3 ? 1.0 : 0.0), 0.5);
    for (size_t i = 0; i < d.steps.size() && top > 0; i++) {
        int64_t n = d.steps[i].*count;
        if (n == 0)
            continue;
        // At least one unit high, so a single response beside a step with 500 of them can still be
        // seen.
        double h = std::max(1.0, height * static_cast<double>(n) / static_cast<double>(top));
        appendf(out, "<rect class=\"%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>", css,
                PLOT_LEFT + width * static_cast<double>(i), y + height - h, bar, h);
        append_step_span(out, d, i);
        out += ": " + count_text(n) + " Antworten " + what + " von " + count_text(d.steps[i].requests) +
               "</title></rect>\n";
    }
}

// Draws three rows on one time axis: requests with the flagged part over them, then 4xx, then 5xx.
// A step sits at the same x in all three, because each derives its width from the plot width and
// the number of steps.
void
append_timeline(std::string &out, const ReportData &d)
{
    out += "<section id=\"zeitachse\">\n<h2>Anfragen über die Zeit</h2>\n";
    if (d.steps.empty()) {
        out += "<p class=\"leer\">Keine Einträge entsprechen den Kriterien.</p>\n</section>\n";
        return;
    }
    out += "<p class=\"legende\">Schritt: ";
    append_step_name(out, d.step_minutes);
    out += ", " + count_text(static_cast<int64_t>(d.steps.size())) + " Schritte, Zeiten in UTC";
    append_zone(out);
    out += " <span class=\"z\"><span class=\"a\">■</span>alle Anfragen</span>"
           " <span class=\"z\"><span class=\"v\">■</span>verdächtige Anfragen</span>"
           " <span class=\"z\"><span class=\"c4\">■</span>Antworten 4xx</span>"
           " <span class=\"z\"><span class=\"c5\">■</span>Antworten 5xx</span></p>\n";
    // Starting at 1 keeps the scale a valid divisor whatever the steps contain.
    int64_t top = 1;
    for (const ReportStep &s : d.steps)
        top = std::max(top, s.requests);
    const int plot_top = 10;
    const int plot_height = 140;
    const int row_height = 30;
    // The rows are stacked downward from fixed heights: the 4xx row starts at 10 + 140 + 12 = 162,
    // the 5xx row at 162 + 30 + 8 = 200, and the whole chart is 260 high. The last 30 units are
    // for the time labels.
    const int client_row = plot_top + plot_height + 12;
    const int server_row = client_row + row_height + 8;
    const int height = server_row + row_height + 30;
    double width = static_cast<double>(PLOT_WIDTH) / static_cast<double>(d.steps.size());
    appendf(out,
            "<div class=\"breit\"><svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
            "aria-label=\"Anfragen je Schritt\">\n",
            CHART_WIDTH, height, CHART_WIDTH, height);
    appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">", PLOT_LEFT - 6, plot_top + 10);
    out += count_text(top) + "</text>\n";
    appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">0</text>\n", PLOT_LEFT - 6, plot_top + plot_height);
    appendf(out, "<line class=\"achse\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", PLOT_LEFT,
            plot_top + plot_height, PLOT_LEFT + PLOT_WIDTH, plot_top + plot_height);
    for (size_t i = 0; i < d.steps.size(); i++) {
        const ReportStep &s = d.steps[i];
        if (s.requests == 0)
            continue;
        double x = PLOT_LEFT + width * static_cast<double>(i);
        // With a busiest step of 200, 50 requests give 35 units. SVG counts y downward, so a bar
        // starts at the base line minus its height.
        double h = plot_height * static_cast<double>(s.requests) / static_cast<double>(top);
        // Uses the scale of all requests, not one of its own, so the flagged bar covers its true
        // share of the bar behind it.
        double fh = plot_height * static_cast<double>(s.flagged) / static_cast<double>(top);
        double bar = std::max(width - (width > 3 ? 1.0 : 0.0), 0.5);
        appendf(out, "<rect class=\"anfragen\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>", x,
                plot_top + plot_height - h, bar, h);
        append_step_span(out, d, i);
        out += ": " + count_text(s.requests) + " Anfragen, davon " + count_text(s.flagged) +
               " verdächtig</title></rect>\n";
        // Written after the requests bar because SVG paints later shapes on top; the other way
        // round it would be hidden. Its height is raised to one unit when the share is smaller.
        if (s.flagged > 0) {
            appendf(out, "<rect class=\"verdacht\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>", x,
                    plot_top + plot_height - std::max(fh, 1.0), bar, std::max(fh, 1.0));
            append_step_span(out, d, i);
            out += ": " + count_text(s.flagged) + " verdächtige Anfragen</title></rect>\n";
        }
    }
    append_status_row(out, d, client_row, row_height, "c4", "4xx", &ReportStep::client_errors);
    append_status_row(out, d, server_row, row_height, "c5", "5xx", &ReportStep::server_errors);
    // Labels along the time axis, far enough apart not to touch, each kept
    // inside the plot; the axis names its offset.
    size_t every = static_cast<size_t>(std::ceil(150.0 / width));
    for (size_t i = 0; i < d.steps.size(); i += std::max<size_t>(every, 1)) {
        double x = PLOT_LEFT + width * (static_cast<double>(i) + 0.5);
        // The text is centred on x, so the first and last labels are moved inward to between 225
        // and 895 and do not run over the plot's edges.
        x = std::clamp(x, PLOT_LEFT + 55.0, PLOT_LEFT + PLOT_WIDTH - 55.0);
        appendf(out, "<text x=\"%.2f\" y=\"%d\" text-anchor=\"middle\">", x, height - 12);
        append_step_time(out, d.first_step_minute + static_cast<int64_t>(i) * d.step_minutes, d.step_minutes);
        out += "</text>\n";
    }
    appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">Zeit (UTC", PLOT_LEFT - 6, height - 12);
    append_zone(out);
    out += ")</text>\n</svg></div>\n</section>\n";
}

// The shade of a cell: five steps of one scale for all rules, the darkest
// for the busiest cell of any rule.
int
shade_of(int64_t hits, int64_t top)
{
    // Rounds hits * 5 / top up. With top = 12, one hit gives shade 1, three give 2 and twelve give
    // 5. Needs hits from 1 to top: zero hits would give 0, for which there is no colour, so
    // callers skip empty cells.
    return static_cast<int>((hits * 5 + top - 1) / top);
}

void
append_rules_over_time(std::string &out, const ReportData &d)
{
    out += "<section id=\"regelzeit\">\n<h2>Regeln über die Zeit</h2>\n";
    std::vector<int> fired;
    // Rules without a hit get no row here; append_rules names them in its closing line.
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++)
        if (d.rules[r].hits > 0)
            fired.push_back(r);
    if (fired.empty() || d.steps.empty()) {
        out += "<p class=\"leer\">Keine Regel hat angeschlagen.</p>\n</section>\n";
        return;
    }
    // One maximum for all rules, so that equal shades mean equal numbers of hits in different
    // rows.
    int64_t top = 1;
    // Indexed by shade, 1 to 5; element 0 stays unused.
    int64_t cells[6] = {};
    for (int r : fired)
        for (const ReportStep &s : d.steps)
            top = std::max(top, s.hits[r]);
    for (int r : fired)
        for (const ReportStep &s : d.steps)
            if (s.hits[r] > 0)
                cells[shade_of(s.hits[r], top)]++;
    out += "<p class=\"legende\">Eine Zeile je Regel, eine Zelle je Schritt, Zeiten in UTC";
    append_zone(out);
    out += "; je dunkler, desto mehr Treffer, für alle Regeln auf einer Skala:</p>\n<p class=\"legende\" "
           "id=\"schattierung\">";
    for (int shade = 1; shade <= 5; shade++) {
        // The hits that give this shade: from the least above the last
        // shade's bound up to this one's.
        int64_t low = (shade - 1) * top / 5 + 1;
        int64_t high = shade * top / 5;
        // With a small top some shades match no whole number. For top = 2 just shade 3 (one hit)
        // and shade 5 (two hits) remain in the legend.
        if (low > high)
            continue;
        appendf(out, "<span class=\"z\"><span class=\"feld s%d\">&nbsp;</span>", shade);
        out += count_text(low);
        if (high > low)
            out += "–" + count_text(high);
        out += " Treffer (" + count_text(cells[shade]);
        out += cells[shade] == 1 ? " Zelle)</span> " : " Zellen)</span> ";
    }
    out += "</p>\n";
    // Five units of margin above the rows and five below.
    int height = static_cast<int>(fired.size()) * ROW_HEIGHT + 10;
    double width = static_cast<double>(PLOT_WIDTH) / static_cast<double>(d.steps.size());
    appendf(out,
            "<div class=\"breit\"><svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
            "aria-label=\"Regeltreffer je Schritt\">\n",
            CHART_WIDTH, height, CHART_WIDTH, height);
    for (size_t row = 0; row < fired.size(); row++) {
        int r = fired[row];
        int y = static_cast<int>(row) * ROW_HEIGHT + 5;
        appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">", PLOT_LEFT - 6, y + 13);
        append_html_escaped(out, rule_label(r));
        out += "</text>\n";
        // The pale background of the row comes first, so the cells are painted over it and steps
        // without hits let it show.
        appendf(out, "<rect class=\"zeile\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", PLOT_LEFT, y,
                PLOT_WIDTH, ROW_HEIGHT - 2);
        for (size_t i = 0; i < d.steps.size(); i++) {
            int64_t hits = d.steps[i].hits[r];
            if (hits == 0)
                continue;
            // Cells touch each other, with no gap as in the timeline, so a lasting burst reads as
            // one band.
            appendf(out, "<rect class=\"s%d\" x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\"><title>",
                    shade_of(hits, top), PLOT_LEFT + width * static_cast<double>(i), y, std::max(width, 0.5),
                    ROW_HEIGHT - 2);
            append_html_escaped(out, rule_label(r));
            out += ", ";
            append_step_span(out, d, i);
            out += ": " + count_text(hits) + " Treffer</title></rect>\n";
        }
    }
    out += "</svg></div>\n</section>\n";
}

void
append_rules(std::string &out, const ReportData &d)
{
    out += "<section id=\"regeln\">\n<h2>Regeln</h2>\n";
    bool any = false;
    // Decides before any table markup is written whether there is a row to show.
    for (const ReportRule &rule : d.rules)
        any = any || rule.hits > 0;
    if (!any) {
        out += "<p class=\"leer\">Keine Regel hat angeschlagen.</p>\n</section>\n";
        return;
    }
    out += "<div class=\"breit\"><table>\n<thead><tr><th>Regel</th><th class=\"n\">Treffer</th>"
           "<th class=\"n\">Adressen</th><th>zuerst</th><th>zuletzt</th><th>häufigste URL-Pfade</th>";
    // These headings and the cells from append_rule_outcome_cells belong together: the number of
    // columns must match, or the rows no longer line up with the head.
    append_rule_outcome_heads(out);
    out += "</tr></thead>\n<tbody>\n";
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        // The same number r selects the rule here, its label and its outcomes in d.attacks.rules,
        // so all three must keep one order.
        const ReportRule &rule = d.rules[r];
        if (rule.hits == 0)
            continue;
        out += "<tr><td>";
        append_html_escaped(out, rule_label(r));
        out += "</td><td class=\"n\">" + count_text(rule.hits) + "</td><td class=\"n\">" +
               count_text(rule.addresses) + "</td><td>";
        append_time(out, rule.first);
        out += "</td><td>";
        append_time(out, rule.last);
        out += "</td><td class=\"t\">";
        // top_path_cut and top_path_errors run parallel to top_paths but may be shorter or empty,
        // so each is checked against its own size before it is read. A missing entry counts as not
        // cut and exact.
        for (size_t k = 0; k < rule.top_paths.size(); k++) {
            if (k > 0)
                out += "<br>";
            append_log_text_cut(out, rule.top_paths[k].first, CUT_PATH);
            append_cut_mark(out, k < rule.top_path_cut.size() && rule.top_path_cut[k]);
            // Past the paths a rule can count, a count is an upper bound.
            if (k < rule.top_path_errors.size() && rule.top_path_errors[k] > 0)
                out += " (höchstens " + count_text(rule.top_paths[k].second) + ")";
            else
                out += " (" + count_text(rule.top_paths[k].second) + ")";
        }
        out += "</td>";
        append_rule_outcome_cells(out, d.attacks.rules[r]);
        out += "</tr>\n";
    }
    out += "</tbody>\n</table></div>\n";
    // The note depends on an error list being present for some rule, not on an error above zero
    // among the paths shown.
    bool bounded = false;
    for (const ReportRule &rule : d.rules)
        bounded = bounded || !rule.top_path_errors.empty();
    if (bounded)
        out += "<p>Regeln mit sehr vielen verschiedenen URL-Pfaden werden in begrenztem Speicher gezählt: "
               "ihre häufigsten Pfade bleiben erhalten, ihre Zahlen sind dann Obergrenzen.</p>\n";
    out += "<p>Ohne Treffer: ";
    // Also tells whether the list stayed empty: if it is still true after the loop, every rule has
    // fired and a dash is written instead.
    bool first = true;
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        if (d.rules[r].hits != 0)
            continue;
        if (!first)
            out += ", ";
        append_html_escaped(out, rule_label(r));
        first = false;
    }
    if (first)
        out += "–";
    out += "</p>\n</section>\n";
}

// The id, titles, texts and class are the page's own literals and are written unescaped; a value
// from the log must not be passed through them. The key of a row is the log's text and is escaped.
// Rows are printed in the order given, with the rank taken from the position.
void
append_top_list(std::string &out, const char *id, const char *title, const char *column,
                const std::vector<ReportKeyRow> &rows, int64_t distinct, const char *empty, const char *kind,
                size_t cut, const char *key_class)
{
    appendf(out, "<section id=\"%s\">\n<h2>%s</h2>\n", id, title);
    if (rows.empty()) {
        appendf(out, "<p class=\"leer\">%s</p>\n</section>\n", empty);
        return;
    }
    appendf(out,
            "<div class=\"breit\"><table>\n<thead><tr><th class=\"n\">Rang</th><th>%s</th>"
            "<th class=\"n\">Anfragen</th>"
            "<th class=\"n\">verdächtig</th><th>Regeln</th><th>zuerst</th><th>zuletzt</th></tr></thead>\n<tbody>\n",
            column);
    for (size_t i = 0; i < rows.size(); i++) {
        const ReportKeyRow &row = rows[i];
        appendf(out, "<tr><td class=\"n\">%zu</td><td class=\"%s\">", i + 1, key_class);
        append_log_text_cut(out, row.key, cut);
        append_cut_mark(out, row.cut);
        out += "</td><td class=\"n\">" + count_text(row.requests) + "</td><td class=\"n\">";
        // The share of flagged requests within this row's own requests, not within the whole
        // report.
        append_percent(out, row.flagged, row.requests);
        out += "</td><td>";
        append_rule_labels(out, row.rules);
        out += "</td><td>";
        append_time(out, row.first);
        out += "</td><td>";
        append_time(out, row.last);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n<p>";
    // Counts all different keys, which can be more than the rows listed above.
    out += "Insgesamt " + count_text(distinct) + " verschiedene ";
    out += kind;
    out += " gefunden.";
    out += "</p>\n</section>\n";
}

struct Bar {
    // It is appended to the page twice as it stands, as the text beside the bar and in its title,
    // so whoever fills it must do the escaping.
    std::string label;  // already escaped
    int64_t count;
};

// Expects the bars in the order they are to appear. Lengths are relative to the largest bar, while
// percentages are relative to whole, so the longest bar need not be near 100 %.
void
append_bar_chart(std::string &out, const char *id, const char *title, const char *prefix,
                 const std::vector<Bar> &bars, int64_t whole, int64_t others)
{
    appendf(out, "<section id=\"%s\">\n<h2>%s</h2>\n", id, title);
    if (bars.empty()) {
        out += "<p class=\"leer\">Keine Einträge entsprechen den Kriterien.</p>\n</section>\n";
        return;
    }
    int64_t top = 1;
    for (const Bar &b : bars)
        top = std::max(top, b.count);
    int height = static_cast<int>(bars.size()) * ROW_HEIGHT + 6;
    // Leaves 90 units of the plot free for the number behind the bar: the longest bar ends at 170
    // + 690 = 860 and its number starts at 866.
    int width = PLOT_WIDTH - 90;
    appendf(out,
            "<div class=\"breit\"><svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\" "
            "aria-label=\"%s\">\n",
            CHART_WIDTH, height, CHART_WIDTH, height, title);
    for (size_t i = 0; i < bars.size(); i++) {
        const Bar &b = bars[i];
        int y = static_cast<int>(i) * ROW_HEIGHT + 3;
        // With a largest count of 1200, a count of 300 gives 172.5 units. Tiny counts still get
        // one unit.
        double w = std::max(1.0, width * static_cast<double>(b.count) / static_cast<double>(top));
        appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">", PLOT_LEFT - 6, y + 12);
        out += b.label;
        appendf(out, "</text>\n<rect class=\"balken\" x=\"%d\" y=\"%d\" width=\"%.2f\" height=\"%d\"><title>",
                PLOT_LEFT, y, w, ROW_HEIGHT - 4);
        out += prefix;
        out += b.label;
        out += ": " + count_text(b.count) + " Anfragen (";
        append_percent(out, b.count, whole);
        out += ")</title></rect>\n";
        appendf(out, "<text x=\"%.2f\" y=\"%d\">", PLOT_LEFT + w + 6, y + 12);
        out += count_text(b.count) + "</text>\n";
    }
    out += "</svg></div>\n";
    // others is the number of values left out, not the number of their requests.
    if (others > 0)
        out += "<p>Weitere " + count_text(others) +
               " Werte mit zusammen weniger Anfragen sind nicht gezeigt.</p>\n";
    out += "</section>\n";
}

// Keeps the chart readable: 25 bars make it 25 * 18 + 6 = 456 units high.
constexpr size_t BAR_LIMIT = 25;

void
append_statuses_and_methods(std::string &out, const ReportData &d)
{
    std::vector<Bar> bars;
    // Takes the first values as they come, so the order in d.statuses decides which ones are
    // shown.
    for (size_t i = 0; i < d.statuses.size() && i < BAR_LIMIT; i++) {
        Bar b;
        appendf(b.label, "%d", d.statuses[i].first);
        b.count = d.statuses[i].second;
        bars.push_back(b);
    }
    // Thirty different codes with 25 bars leave 5. Both sizes are made signed before the
    // subtraction.
    int64_t others = static_cast<int64_t>(d.statuses.size()) - static_cast<int64_t>(bars.size());
    append_bar_chart(out, "status", "Statuscodes", "Status ", bars, d.passing, others);
    bars.clear();
    for (size_t i = 0; i < d.methods.size() && i < BAR_LIMIT; i++) {
        Bar b;
        // The method is text from the log and can contain anything, so it is escaped here; the
        // status above is a number and needs no escaping.
        append_log_text(b.label, d.methods[i].first);
        b.count = d.methods[i].second;
        bars.push_back(b);
    }
    others = static_cast<int64_t>(d.methods.size()) - static_cast<int64_t>(bars.size());
    append_bar_chart(out, "methoden", "Methoden", "Methode ", bars, d.passing, others);
}

}  // namespace

// Builds the page as one string, section after section in reading order, and touches no file. Each
// section function opens and closes its own markup, so sections can be moved without affecting
// their neighbours.
std::string
render_report_page(const ReportData &d, const ReportRun &run)
{
    // Must come before the first section, since append_time and append_zone read it from there on.
    // It is one variable for the whole process, so two renders must not run at the same time.
    shown_zone = d.display_zone;
    std::string out;
    // A starting size that saves the first reallocations; the string grows past it when needed.
    out.reserve(64 * 1024);
    // The character set and the policy come first in the head, ahead of the title with the input
    // path and ahead of the style.
    out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Quendril-Bericht: ";
    append_log_text(out, run.input_path);
    out += "</title>\n<style>";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n<h1>NGINX QUENDRIL – Bericht</h1>\n";
    append_head(out, d, run);
    append_attackers_section(out, d);
    append_successes_section(out, d);
    append_timeline(out, d);
    append_rules_over_time(out, d);
    append_rules(out, d);
    append_top_list(out, "adressen", "Top 20 IP-Adressen", "IP-Adresse", d.top_addresses, d.distinct_addresses,
                    "Keine IP-Adressen in den gefilterten Daten gefunden.",
                    "IP-Adressen", CUT_AGENT, "ip");
    append_top_list(out, "agenten", "Top 20 User Agents", "User Agent", d.top_agents, d.distinct_agents,
                    "Keine User Agents in den gefilterten Daten gefunden.",
                    "User Agents", CUT_AGENT, "t");
    append_statuses_and_methods(out, d);
    append_crs_section(out);
    out += "<footer><p class=\"leer\">Erstellt von quendril. Die Seite enthält kein Skript und lädt nichts "
           "nach.</p></footer>\n</body>\n</html>\n";
    return out;
}
