#include "report/entry_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/entry_store.h"
#include "input/terminal_text.h"
#include "report/csv_export.h"

namespace {

constexpr int32_t FIRST_WINDOW = 4096;
constexpr int32_t MAX_WINDOW = 1 << 16;
uint8_t passing[MAX_WINDOW];

}  // namespace

void
show_filtered_entries(int limit)
{
    puts("");
    puts("| TIMESTAMP           | IP-ADRESSE      | METHODE | URL/PFAD               | STATUS | BYTES | REFERRER             | USER-AGENT           | ANNOTATION           |");
    puts("|---------------------|-----------------|---------|------------------------|--------|-------|----------------------|----------------------|----------------------|");

    int rows = 0;
    prepare_filters();
    bool all = filter_total() == 0;
    // The filters are tested a window at a time on all threads: a preview of
    // ten rows under filters that few entries pass would otherwise walk the
    // store on one thread. The windows start small, as a preview mostly
    // needs only a few entries, and grow to a fixed size.
    int32_t window = FIRST_WINDOW;
    for (int32_t begin = 0, end = 0; begin < total_entries && (limit == 0 || rows < limit);
         begin = end, window = std::min(window * 2, MAX_WINDOW)) {
        end = total_entries - begin > window ? begin + window : total_entries;
        if (!all)
            mark_passing_entries(begin, end, passing);
        for (int32_t i = begin; i < end; i++) {
            if (!all && !passing[i - begin])
                continue;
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
            if (limit != 0 && rows >= limit)
                break;
        }
    }

    if (limit != 0)
        printf("\n%d Zeilen von insgesamt %d Einträgen (gefiltert) angezeigt.\n", rows, count_filtered_entries());
    else
        printf("\nInsgesamt %d Einträge gefunden.\n", rows);
    if (rows == 0)
        puts("Keine Einträge gefunden, die dem Filter entsprechen.");
}
