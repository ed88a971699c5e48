#include "report/entry_table.h"

#include <cstdio>

#include "filter/filter_eval.h"
#include "input/entry_store.h"
#include "input/terminal_text.h"
#include "report/csv_export.h"

void
show_filtered_entries(int limit)
{
    puts("");
    puts("| TIMESTAMP           | IP-ADRESSE      | METHODE | URL/PFAD               | STATUS | BYTES | REFERRER             | USER-AGENT           | ANNOTATION           |");
    puts("|---------------------|-----------------|---------|------------------------|--------|-------|----------------------|----------------------|----------------------|");

    int rows = 0;
    prepare_filters();
    for (int i = 0; i < total_entries; i++) {
        const Entry &e = entry_at(i);
        if (!entry_passes(e))
            continue;
        char datetime[32];
        format_iso8601_time(datetime, sizeof datetime, e.time());
        // Escaped before the cells pad and cut, so the widths count what the
        // operator sees. The time and the labels are the program's own text.
        printf("| %-19.19s | %-15.15s | %-7.7s | %-32.32s | %-6d | %-5d | %-20.20s | %-30.30s | %-20.20s |\n",
               datetime, shown_text(e.ip_address()).c_str(), shown_text(e.method()).c_str(),
               shown_text(e.url_path()).c_str(), e.status_code(), e.bytes_sent(), shown_text(e.referrer()).c_str(),
               shown_text(e.user_agent()).c_str(), e.annotation());
        rows++;
        if (limit != 0 && rows >= limit)
            break;
    }

    if (limit != 0)
        printf("\n%d Zeilen von insgesamt %d Einträgen (gefiltert) angezeigt.\n", rows, count_filtered_entries());
    else
        printf("\nInsgesamt %d Einträge gefunden.\n", rows);
    if (rows == 0)
        puts("Keine Einträge gefunden, die dem Filter entsprechen.");
}
