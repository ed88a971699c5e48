#include "console/main_menu.h"

#include <cstdio>

#include "annotate/annotator.h"
#include "filter/filter_echo.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/store/log_entry.h"
#include "report/entry_table.h"

namespace {

void
print_store_status()
{
    if (total_entries > 0) {
        printf("    %d Logzeilen in Datenstruktur\n", total_entries);
        // The reserved capacity, not what the loaded entries fill; unsigned
        // 64-bit so a grown store cannot overflow the product.
        printf("    Speicherbelegung: %lu Bytes\n",
               store_bytes(max_entries));
    } else {
        puts("    ERROR: Keine Einträge in Datenstruktur!");
    }
}

void
print_active_filters()
{
    puts("\n  Aktive Filter:");
    if (filter_total() == 0) {
        puts("    -> keine Filter gesetzt");
        return;
    }
    fputs("\n      ", stdout);
    print_filter_args();
    puts("\n    <Verwendbar als Startargument>\n"
         "    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter\n"
         "    Filter-Logik: UND-Verknüpfung zwischen Kategorien");
}

void
print_dataset_counts(int passing)
{
    if (total_entries <= 0)
        return;
    printf("\n  DATENSATZ: \n    %d von %d Einträgen entsprechen den Filtern\n", passing, total_entries);
    printf("    Außergewöhnliche Muster gefunden: %d\n", suspicious_patterns_count);
}

}  // namespace

int
show_status()
{
    // One pass over the store for the preview, the panel and the caller:
    // with a million entries every extra count is felt.
    int passing = count_filtered_entries();
    puts("\nPREVIEW:");
    show_filtered_entries(10, passing);
    puts("\nSTATUS");
    print_store_status();
    print_active_filters();
    print_dataset_counts(passing);
    return passing;
}

void
show_main_menu()
{
    fputs("\nHAUPTMENÜ\n"
          "1. Filter verwalten\n"
          "2. Daten anzeigen und exportieren\n"
          "3. Export (CSV, Timesketch-kompatibel)\n"
          "4. Programm beenden\n"
          "Navigation: [b]Zurück [m]Hauptmenü [q]Beenden\n"
          "Auswahl: ",
          stdout);
}
