// The data menu. After a table or a top list the next turn prints the menu
// right below it, without the status panel, so the output stays in view.
#include "console/data_menu.h"

#include <cstdio>

#include "console/console_input.h"
#include "console/main_menu.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "report/csv_export.h"
#include "report/entry_table.h"
#include "report/top_lists.h"

namespace {

// The length of both top lists, fixed inside them.
constexpr int TOP_LIST_LENGTH = 20;

// Above this many rows the table is no longer readable on a console.
constexpr int TABLE_WARNING_LIMIT = 1000;

void
print_data_menu(int passing)
{
    printf("\nDATEN ANZEIGEN UND EXPORTIEREN\n"
           "Verfügbare Einträge: %d (gefiltert von %d)\n\n",
           passing, total_entries);
    printf("1. Alle gefilterten Einträge anzeigen\n"
           "2. Als CSV exportieren (Timesketch-kompatibel)\n"
           "3. Top %d IP-Adressen anzeigen\n"
           "4. Top %d User-Agents anzeigen\n"
           "5. Annotierte Einträge anzeigen\n"
           "Navigation: [b]Zurück [m]Hauptmenü [q]Beenden\n"
           "Auswahl: ",
           TOP_LIST_LENGTH, TOP_LIST_LENGTH);
}

// Returns 1 when the operator still wants a table of this many rows.
int
confirm_long_table(int passing)
{
    printf("\nWARNING: Die Anzeige von %d Einträgen in der Kommandozeile ist unübersichtlich.\n", passing);
    puts("Empfehlung: Verwenden Sie den CSV-Export für große Datenmengen.\n\n"
         "1. Trotzdem anzeigen\n"
         "2. Abbrechen");
    if (safe_read_integer("Auswahl: ", 1, 2) == 1)
        return 1;
    puts("Anzeige abgebrochen.");
    return 0;
}

// Returns 1 when a table was printed.
int
show_all_entries(int passing)
{
    if (passing > TABLE_WARNING_LIMIT && !confirm_long_table(passing))
        return 0;
    show_filtered_entries(0);
    return 1;
}

// Lists the annotated entries under all other filters in force, whatever
// annotated filter the operator set, and then puts that filter back.
void
show_annotated_entries()
{
    int saved_exclude = filters.annotated_filter_exclude;
    int saved_active = filters.annotated_filter_active;
    filters.annotated_filter_active = 1;
    filters.annotated_filter_exclude = 0;
    show_filtered_entries(0);
    filters.annotated_filter_exclude = saved_exclude;
    filters.annotated_filter_active = saved_active;
}

// Acts on one choice; returns 1 when the next turn skips the status panel.
int
run_data_choice(int choice, int passing)
{
    switch (choice) {
    case 1: return show_all_entries(passing);
    case 2: export_filtered_entries(nullptr, clear_input_buffer); return 0;
    case 3: show_top_x_ips(); return 1;
    case 4: show_top_user_agents(); return 1;
    case 5: show_annotated_entries(); return 1;
    case NAV_BACK:
    case NAV_MAIN_MENU:
    case NAV_INVALID: return 0;
    default: puts("ERROR: Ungültige Auswahl! Bitte wählen Sie 1-5 oder b/m/q."); return 0;
    }
}

}  // namespace

void
menu_show_entries()
{
    int choice = 0;
    int skip_status = 0;
    while (choice != NAV_BACK && choice != NAV_MAIN_MENU) {
        // Counted afresh every turn: the filters may have changed since.
        int passing = skip_status ? count_filtered_entries() : show_status();
        print_data_menu(passing);
        choice = handle_menu_shortcuts(read_menu_input());
        skip_status = run_data_choice(choice, passing);
    }
}
