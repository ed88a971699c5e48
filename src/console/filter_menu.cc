// The filter-management menu with its delete and reset dialogs. The delete
// dialog numbers the filters across all kinds in one fixed order (the order
// the start-argument echo uses), and the deletion walks that same order.
#include "console/filter_menu.h"

#include <cstdio>
#include <cstring>

#include "console/add_filter_dialog.h"
#include "console/console_input.h"
#include "console/filter_docs.h"
#include "console/main_menu.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"

namespace {

const char *
type_word(int is_exclude)
{
    return is_exclude == 1 ? "ausschließen" : "einschließen";
}

// One time pattern as "DD.MM.YYYY hh:mm:ss", with "*" for every wildcard.
void
format_time_pattern(char *buffer, size_t size, const LogTime &t)
{
    char day[4], month[4], hour[4], minute[4], second[4];
    char year[12];
    format_time_component(t.day, day, sizeof day);
    format_time_component(t.month, month, sizeof month);
    format_time_component(t.hour, hour, sizeof hour);
    format_time_component(t.minute, minute, sizeof minute);
    format_time_component(t.second, second, sizeof second);
    if (t.year == -1)
        snprintf(year, sizeof year, "*");
    else
        snprintf(year, sizeof year, "%04d", t.year);
    snprintf(buffer, size, "%s.%s.%s %s:%s:%s", day, month, year, hour, minute, second);
}

// Prints every filter with its running number; returns the next number.
int
list_text_filters(int number)
{
    for (int i = 0; i < filters.status_filter_count; i++) {
        const StatusFilter &f = filters.status_filters[i];
        printf("%2d. Status-Code: %d (%s)\n", number++, f.code, type_word(f.is_exclude));
    }
    for (int i = 0; i < filters.method_filter_count; i++) {
        const MethodFilter &f = filters.method_filters[i];
        printf("%2d. HTTP-Methode: \"%s\" (%s)\n", number++, f.method, type_word(f.is_exclude));
    }
    for (int i = 0; i < filters.ip_filter_count; i++) {
        const IpFilter &f = filters.ip_filters[i];
        printf("%2d. IP-Adresse: %s (%s)\n", number++, f.ip, type_word(f.is_exclude));
    }
    for (int i = 0; i < filters.useragent_filter_count; i++) {
        const UserAgentFilter &f = filters.useragent_filters[i];
        printf("%2d. User-Agent: \"%s\" (%s)\n", number++, f.text, type_word(f.is_exclude));
    }
    for (int i = 0; i < filters.url_filter_count; i++) {
        const UrlFilter &f = filters.url_filters[i];
        printf("%2d. URL-Pfad: \"%s\" (%s)\n", number++, f.text, type_word(f.is_exclude));
    }
    return number;
}

void
list_filters()
{
    int number = list_text_filters(1);
    for (int i = 0; i < filters.timerange_filter_count; i++) {
        const TimeRangeFilter &f = filters.timerange_filters[i];
        char start[64], end[64];
        format_time_pattern(start, sizeof start, f.start);
        format_time_pattern(end, sizeof end, f.end);
        printf("%2d. Zeitraum: %s - %s (%s)%s\n", number++, start, end, type_word(f.is_exclude),
               f.is_cross_midnight != 0 ? " [Cross-Midnight]" : "");
    }
    if (filters.annotated_filter_active)
        printf("%2d. Annotierte Einträge (%s)\n", number++, type_word(filters.annotated_filter_exclude));
    for (int i = 0; i < filters.annotation_filter_count; i++) {
        const AnnotationFilter &f = filters.annotation_filters[i];
        printf("%2d. Annotations-Filter: \"%s\" (%s)\n", number++, f.text, type_word(f.is_exclude));
    }
}

// When *k lies within this kind, removes element *k (the later ones move
// down, keeping their order) and returns 1; otherwise steps *k past the kind
// and returns 0.
template <typename Filter>
int
take_from_kind(Filter *items, int32_t *count, int *k)
{
    if (*k >= *count) {
        *k -= *count;
        return 0;
    }
    memmove(&items[*k], &items[*k + 1], sizeof(Filter) * static_cast<size_t>(*count - *k - 1));
    (*count)--;
    return 1;
}

int
take_annotated_flag(int *k)
{
    if (!filters.annotated_filter_active)
        return 0;
    if (*k > 0) {
        *k -= 1;
        return 0;
    }
    // The value and exclusion words stay; only the slot stops counting.
    filters.annotated_filter_active = 0;
    return 1;
}

// Deletes the filter with the given running number (1 .. filter total).
void
delete_filter(int number)
{
    int k = number - 1;
    if (take_from_kind(filters.status_filters, &filters.status_filter_count, &k))
        puts("Status-Code Filter gelöscht.");
    else if (take_from_kind(filters.method_filters, &filters.method_filter_count, &k))
        puts("Method-Filter gelöscht.");
    else if (take_from_kind(filters.ip_filters, &filters.ip_filter_count, &k))
        puts("IP-Filter gelöscht.");
    else if (take_from_kind(filters.useragent_filters, &filters.useragent_filter_count, &k))
        puts("User-Agent Filter gelöscht.");
    else if (take_from_kind(filters.url_filters, &filters.url_filter_count, &k))
        puts("URL-Filter gelöscht.");
    else if (take_from_kind(filters.timerange_filters, &filters.timerange_filter_count, &k))
        puts("Zeitraum-Filter gelöscht.");
    else if (take_annotated_flag(&k))
        puts("Annotations-Flag-Filter gelöscht.");
    else if (take_from_kind(filters.annotation_filters, &filters.annotation_filter_count, &k))
        puts("Annotations-Filter gelöscht.");
}

void
clear_all_filters()
{
    // Only the counts and the slot flag: the old texts stay in the arrays,
    // unread, until new filters overwrite them.
    filters.status_filter_count = 0;
    filters.method_filter_count = 0;
    filters.ip_filter_count = 0;
    filters.timerange_filter_count = 0;
    filters.useragent_filter_count = 0;
    filters.url_filter_count = 0;
    filters.annotation_filter_count = 0;
    filters.annotated_filter_active = 0;
    puts("Alle Filter zurückgesetzt.");
}

void
print_filter_management_menu()
{
    fputs("\nFILTER VERWALTEN\n"
          "1. Filter hinzufügen\n"
          "2. Filter löschen\n"
          "3. Alle Filter zurücksetzen\n"
          "4. Filter-Dokumentation anzeigen\n"
          "Navigation: [b]Zurück [m]Hauptmenü [q]Beenden\n"
          "Auswahl: ",
          stdout);
}

}  // namespace

void
menu_filter_management()
{
    int choice = 0;
    // Set after the documentation, so the menu follows right below the page.
    bool skip_status = false;
    while (choice != NAV_BACK && choice != NAV_MAIN_MENU) {
        if (!skip_status)
            show_status();
        skip_status = false;
        print_filter_management_menu();
        choice = handle_menu_shortcuts(read_menu_input());
        switch (choice) {
        case 1:
            // m in the add dialog leads past this menu to the main menu.
            if (menu_set_filters() == NAV_MAIN_MENU)
                return;
            break;
        case 2: menu_delete_filters(); break;
        case 3: menu_reset_filters(); break;
        case 4:
            print_filter_examples();
            skip_status = true;
            break;
        case NAV_BACK:
        case NAV_MAIN_MENU:
        case NAV_INVALID: break;
        default: puts("ERROR: Ungültige Auswahl! Bitte wählen Sie 1-4 oder b/m/q."); break;
        }
    }
}

void
menu_delete_filters()
{
    int total = filter_total();
    if (total == 0) {
        puts("Keine Filter gesetzt zum Löschen.");
        return;
    }
    puts("\nFILTER LÖSCHEN\n"
         "Aktuelle Filter:\n");
    list_filters();
    char prompt[96];
    snprintf(prompt, sizeof prompt, "Filter zum Löschen auswählen (1-%d) oder 0 für Abbrechen: ", total);
    int answer = safe_read_integer(prompt, 0, total);
    // 0 and every navigation code, q included, leave the set untouched.
    if (answer <= 0)
        return;
    delete_filter(answer);
}

void
menu_reset_filters()
{
    puts("\nFILTER ZURÜCKSETZEN");
    int total = filter_total();
    if (total == 0) {
        puts("Keine Filter gesetzt zum Zurücksetzen.");
        return;
    }
    printf("WARNING: Alle %d Filter werden gelöscht!\n\n", total);
    fputs("1. Ja, alle Filter löschen\n"
          "2. Abbrechen\n"
          "Navigation: [b]Zurück [m]Hauptmenü [q]Beenden\n"
          "Auswahl: ",
          stdout);
    int answer = handle_menu_shortcuts(read_menu_input());
    switch (answer) {
    case 1: clear_all_filters(); break;
    case 2: puts("Zurücksetzen abgebrochen."); break;
    case NAV_BACK:
    case NAV_MAIN_MENU:
    case NAV_INVALID: break;
    default: puts("ERROR: Ungültige Auswahl! Bitte wählen Sie 1-2 oder b/m/q."); break;
    }
}
