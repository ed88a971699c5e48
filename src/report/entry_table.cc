#include "report/entry_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/terminal_text.h"
#include "report/csv_export.h"

void
show_filtered_entries(int limit)
{
    show_filtered_entries(limit, limit != 0 ? count_filtered_entries() : 0);
}

void
show_filtered_entries(int limit, int passing)
{
    puts("");
    puts("| TIMESTAMP           | IP-ADRESSE      | METHODE | URL/PFAD               | STATUS | BYTES | REFERRER             | USER-AGENT           | ANNOTATION           |");
    puts("|---------------------|-----------------|---------|------------------------|--------|-------|----------------------|----------------------|----------------------|");

    int rows = 0;
    prepare_filters();
    // The filters are tested on all threads: a preview under filters that
    // few entries pass would otherwise walk the store on one. The windows
    // start small, as a preview mostly needs only a few entries.
    for_each_passing_entry(4096, [&](int32_t i) {
        const Entry &e = entry_at(i);
        char datetime[32];
        format_iso8601_time(datetime, sizeof datetime, e.time());
        // Escaped before the cells pad and cut, so the widths count what the
        // operator sees. The time and the labels are the program's own text.
        printf("| %-19.19s | %-15.15s | %-7.7s | %-32.32s | %-6d | %-5d | %-20.20s | %-30.30s | %-20.20s |\n",
               datetime, shown_text(e.ip_address()).c_str(), shown_text(e.method()).c_str(),
               shown_text(e.url_path()).c_str(), e.status_code(), e.bytes_sent(), shown_text(e.referrer()).c_str(),
               shown_text(e.user_agent()).c_str(), e.annotation());
        rows++;
        return limit == 0 || rows < limit;
    });

    if (limit != 0)
        printf("\n%d Zeilen von insgesamt %d Einträgen (gefiltert) angezeigt.\n", rows, passing);
    else
        printf("\nInsgesamt %d Einträge gefunden.\n", rows);
    if (rows == 0)
        puts("Keine Einträge gefunden, die dem Filter entsprechen.");
}
