// One main row per attacker in the columns of the top lists, with its
// details on indented lines below it: the details are lists of varying
// length, which a column of fixed width would cut or push out of line.
#include "report/attacker_view.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "input/store/terminal_text.h"

namespace {

// "(700)", or "(~700)" where a bounded table may have counted more.
std::string
count_note(int64_t count, bool exact)
{
    // The longest result fits in 32 bytes: an int64_t takes at most 20 characters with its sign,
    // plus "(~", ")" and the terminator, which makes 24.
    char text[32];
    snprintf(text, sizeof text, exact ? "(%" PRId64 ")" : "(~%" PRId64 ")", count);
    return text;
}

void
print_attacker(size_t rank, const Attacker &a)
{
    // The widths repeat those of the heading in print_attackers, so the two must change together.
    // They are minimums: a longer address is printed whole and pushes the rest of its row to the
    // right. outcome[0] to outcome[3] fill the columns 2xx to 5xx. The string from shown_text
    // lives until printf returns, which is what makes c_str() usable here.
    printf("%-4zu | %-16s | %-10" PRId64 " | %-8" PRId64 " | %-9" PRId64 " | %-6" PRId64 " | %-6" PRId64
           " | %-6" PRId64 " | %-6" PRId64 " | %" PRId64 "\n",
           rank, shown_text(a.address).c_str(), a.flagged, a.requests, a.sessions, a.outcome[0], a.outcome[1],
           a.outcome[2], a.outcome[3], a.bytes_2xx);
    std::string labels;
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        if (a.rule_requests[r] == 0)
            continue;
        // The separator depends on the text so far and not on r, because rules without requests
        // are skipped: if rule 0 has none, rule 1 must still start without a comma.
        if (!labels.empty())
            labels += ", ";
        labels += rule_label_of(r);
        labels += " ";
        labels += std::to_string(a.rule_requests[r]);
    }
    printf("     Regeln: %s\n", labels.c_str());
    printf("     Verdächtig von %s bis %s\n", format_logged_time(a.first_flagged).c_str(),
           format_logged_time(a.last_flagged).c_str());
    std::string paths;
    // One flag, paths_exact, covers the whole list, so either all counts of this attacker's paths
    // carry the "~" or none does.
    for (const auto &[path, count] : a.top_paths) {
        if (!paths.empty())
            paths += ", ";
        paths += shown_text(path);
        paths += " ";
        paths += count_note(count, a.paths_exact);
    }
    printf("     Pfade: %s\n", paths.c_str());
    // Two separate bounds meet here: agents_exact decides whether the number of agents is a
    // minimum, top_agent_exact whether the count of the most frequent one is approximate.
    printf("     User Agents: %s%" PRId64 ", häufigster: %s %s\n", a.agents_exact ? "" : "mindestens ", a.agents,
           shown_text(a.top_agent.first).c_str(), count_note(a.top_agent.second, a.top_agent_exact).c_str());
}

// The count goes into the heading alone; the rows are all of d.top, so the limit must already have
// been applied to the data. With count 20 and three attackers, the heading says 20 above three
// rows.
void
print_attackers(const AttackData &d, size_t count)
{
    printf("\nTOP %zu ANGREIFER (Adressen mit verdächtigen Anfragen)\n", count);
    puts("Rang | IP-Adresse       | verdächtig | Anfragen | Sitzungen | 2xx    | 3xx    | 4xx    | 5xx    | Bytes 2xx\n"
         "-----|------------------|------------|----------|-----------|--------|--------|--------|--------|----------");
    if (d.top.empty()) {
        puts("Keine verdächtigen Anfragen in den gefilterten Daten gefunden.");
        return;
    }
    for (size_t i = 0; i < d.top.size(); i++)
        print_attacker(i + 1, d.top[i]);
    // The total comes from d.attackers and not from the rows above, so it can exceed them. The 30
    // minutes are fixed text, not a value taken from the data.
    printf("\nInsgesamt %" PRId64 " Adressen mit verdächtigen Anfragen; eine Sitzung endet nach 30 Minuten ohne "
           "verdächtige Anfrage.\n",
           d.attackers);
}

void
print_rule_outcomes(const AttackData &d)
{
    puts("\nANTWORTEN JE REGEL (verdächtige Anfragen nach Statusklasse)\n"
         "Regel              | 2xx      | 3xx      | 4xx      | 5xx      | 2xx mit Inhalt\n"
         "-------------------|----------|----------|----------|----------|---------------");
    bool any = false;
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        const RuleOutcome &o = d.rules[r];
        // A rule gets a row once one of the four printed classes is above zero; answered_with_body
        // alone does not bring one out.
        if (o.by_class[0] + o.by_class[1] + o.by_class[2] + o.by_class[3] == 0)
            continue;
        any = true;
        printf("%-18s | %-8" PRId64 " | %-8" PRId64 " | %-8" PRId64 " | %-8" PRId64 " | %" PRId64 "\n",
               rule_label_of(r), o.by_class[0], o.by_class[1], o.by_class[2], o.by_class[3], o.answered_with_body);
    }
    if (!any)
        puts("Keine Regel hat angeschlagen.");
}

void
print_successes(const AttackData &d)
{
    puts("\nErfolgreich beantwortet\n"
         "Verdächtige Anfragen mit einer 2xx-Antwort, nach Regel und Pfad ohne Abfrage:\n"
         "Nr.  | Regel              | Anfragen | Bytes      | Adressen | Pfad\n"
         "-----|--------------------|----------|------------|----------|-----");
    if (d.successes.empty()) {
        puts("Keine verdächtige Anfrage wurde mit 2xx beantwortet.");
        return;
    }
    for (size_t i = 0; i < d.successes.size(); i++) {
        const SuccessGroup &g = d.successes[i];
        // The ">" stands outside the padded number and marks an address count that is only a lower
        // bound, so 500 is printed as ">500".
        printf("%-4zu | %-18s | %-8" PRId64 " | %-10" PRId64 " | %s%-8" PRId64 " | %s\n", i + 1, rule_label_of(g.rule),
               g.requests, g.bytes, g.addresses_exact ? "" : ">", g.addresses, shown_text(g.path).c_str());
        std::string addresses;
        for (const std::string &a : g.first_addresses) {
            if (!addresses.empty())
                addresses += ", ";
            addresses += shown_text(a);
        }
        // first_addresses may hold fewer addresses than were counted: with 7 counted and 5 listed,
        // the line ends in ", …". The cast keeps the comparison signed on both sides.
        if (g.addresses > static_cast<int64_t>(g.first_addresses.size()))
            addresses += ", …";
        printf("     Varianten: %s%" PRId64 ", z. B. %s\n", g.variants_exact ? "" : "mindestens ", g.variants,
               shown_text(g.variant).c_str());
        printf("     Adressen: %s\n", addresses.c_str());
    }
    printf("\nInsgesamt %" PRId64 " Gruppen; %" PRId64 " verdächtige Anfragen wurden mit 2xx beantwortet.\n",
           d.success_groups, d.success_requests);
    // These requests have no row above, so the line appears only when the table of groups had no
    // room for some of them.
    if (d.success_requests_ungrouped > 0)
        printf("Weitere %" PRId64 " Anfragen in keiner Gruppe: die Tabelle der Gruppen ist voll.\n",
               d.success_requests_ungrouped);
}

}  // namespace

// The three sections read the same finished data and change nothing in it. Only the first takes
// count; the success groups are printed as they come in data.
void
print_attack_view(const AttackData &data, size_t count)
{
    print_attackers(data, count);
    print_rule_outcomes(data);
    print_successes(data);
}
