// The add-filter dialog. Every kind reads its answers into a scratch value
// first and appends to the filter set only after the last question, so a
// cancelled or refused dialog leaves the set exactly as it was.
#include "console/add_filter_dialog.h"

#include <cstdio>
#include <cstring>

#include "console/console_input.h"
#include "console/main_menu.h"
#include "filter/filter_set.h"
#include "filter/time_pattern.h"

namespace {

// Copies an accepted text into a filter field; the last byte of the field is
// always the terminator, whatever the text.
void
copy_filter_text(char *field, size_t width, const char *text)
{
    strncpy(field, text, width - 1);
    field[width - 1] = '\0';
}

// The answer to the inclusion/exclusion question, after the kind has printed
// its two option lines: is_exclude (0 or 1), or a navigation code.
int
read_filter_type()
{
    int answer = safe_read_integer("Auswahl: ", 1, 2);
    if (answer < 0)
        return answer;
    return answer == 2 ? 1 : 0;
}

void
add_status_filter()
{
    if (filters.status_filter_count >= MAX_FILTERS) {
        printf("ERROR: Maximale Anzahl Status-Code Filter erreicht (%d)!\n", MAX_FILTERS);
        return;
    }
    int code = safe_read_integer("Status Code eingeben (z.B. 200, 404, 500): ", 100, 599);
    if (code < 0)
        return;
    printf("\nFilter-Typ wählen:\n"
           "1. Einschließen (nur Status %d anzeigen)\n"
           "2. Ausschließen (Status %d NICHT anzeigen)\n",
           code, code);
    int is_exclude = read_filter_type();
    if (is_exclude < 0)
        return;
    StatusFilter &f = filters.status_filters[filters.status_filter_count];
    f.code = code;
    f.is_exclude = is_exclude;
    filters.status_filter_count++;
    printf("Status-Code Filter hinzugefügt. Gesamt: %d\n", filters.status_filter_count);
}

// The five kinds whose value is one word of text share one dialog. Each row
// of this table is a type rather than an array element, so that every
// message reaches printf as a literal the compiler checks against its
// arguments. A row names the kind's texts, its filter list and count in the
// filter set, and the text field of one filter, whose width is the size
// given to the reader.
struct IpFilterKind {
    static constexpr const char *limit_message = "ERROR: Maximale Anzahl IP-Filter erreicht (%d)!\n";
    static constexpr const char *prompt = "IP-Adresse eingeben: ";
    static constexpr const char *include_line = "1. Einschließen (nur IP %s anzeigen)\n";
    static constexpr const char *exclude_line = "2. Ausschließen (IP %s NICHT anzeigen)\n";
    static constexpr const char *added_message = "IP-Filter hinzugefügt. Gesamt: %d\n";
    static constexpr auto list = &FilterSet::ip_filters;
    static constexpr auto count = &FilterSet::ip_filter_count;
    static constexpr auto text = &IpFilter::ip;
};

struct UserAgentFilterKind {
    static constexpr const char *limit_message = "ERROR: Maximale Anzahl User-Agent Filter erreicht (%d)!\n";
    static constexpr const char *prompt = "User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'scanner'): ";
    static constexpr const char *include_line = "1. Einschließen (nur User-Agents mit '%s')\n";
    static constexpr const char *exclude_line = "2. Ausschließen (User-Agents mit '%s' NICHT anzeigen)\n";
    static constexpr const char *added_message = "User-Agent Filter hinzugefügt. Gesamt: %d\n";
    static constexpr auto list = &FilterSet::useragent_filters;
    static constexpr auto count = &FilterSet::useragent_filter_count;
    static constexpr auto text = &UserAgentFilter::text;
};

struct MethodFilterKind {
    static constexpr const char *limit_message = "ERROR: Maximale Anzahl Method-Filter erreicht (%d)!\n";
    static constexpr const char *prompt =
        "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', Sonderwert: 'ATYPICAL'): ";
    static constexpr const char *include_line = "1. Einschließen (nur Methode '%s')\n";
    static constexpr const char *exclude_line = "2. Ausschließen (Methode '%s' NICHT anzeigen)\n";
    static constexpr const char *added_message = "Method-Filter hinzugefügt. Gesamt: %d\n";
    static constexpr auto list = &FilterSet::method_filters;
    static constexpr auto count = &FilterSet::method_filter_count;
    static constexpr auto text = &MethodFilter::method;
};

struct UrlFilterKind {
    static constexpr const char *limit_message = "ERROR: Maximale Anzahl URL-Filter erreicht (%d)!\n";
    static constexpr const char *prompt =
        "URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin', 'wp-'): ";
    static constexpr const char *include_line = "1. Einschließen (nur URLs mit '%s')\n";
    static constexpr const char *exclude_line = "2. Ausschließen (URLs mit '%s' NICHT anzeigen)\n";
    static constexpr const char *added_message = "URL-Filter hinzugefügt. Gesamt: %d\n";
    static constexpr auto list = &FilterSet::url_filters;
    static constexpr auto count = &FilterSet::url_filter_count;
    static constexpr auto text = &UrlFilter::text;
};

struct AnnotationFilterKind {
    static constexpr const char *limit_message = "ERROR: Maximale Anzahl Annotations-Filter erreicht (%d)!\n";
    static constexpr const char *prompt = "Annotations-Suchtext eingeben (z.B. 'Long Payload', 'SQL'): ";
    static constexpr const char *include_line = "1. Einschließen (nur Annotationen mit '%s')\n";
    static constexpr const char *exclude_line = "2. Ausschließen (Annotationen mit '%s' NICHT anzeigen)\n";
    static constexpr const char *added_message = "Annotations-Filter hinzugefügt. Gesamt: %d\n";
    static constexpr auto list = &FilterSet::annotation_filters;
    static constexpr auto count = &FilterSet::annotation_filter_count;
    static constexpr auto text = &AnnotationFilter::text;
};

template <class Kind>
void
add_text_filter()
{
    int32_t &in_use = filters.*Kind::count;
    if (in_use >= MAX_FILTERS) {
        printf(Kind::limit_message, MAX_FILTERS);
        return;
    }
    auto &list = filters.*Kind::list;
    char value[sizeof(list[0].*Kind::text)];
    if (safe_read_string(Kind::prompt, value, sizeof value) != 0)
        return;
    puts("\nFilter-Typ wählen:");
    printf(Kind::include_line, value);
    printf(Kind::exclude_line, value);
    int is_exclude = read_filter_type();
    if (is_exclude < 0)
        return;
    auto &f = list[in_use];
    copy_filter_text(f.*Kind::text, sizeof value, value);
    f.is_exclude = is_exclude;
    in_use++;
    printf(Kind::added_message, in_use);
}

struct TimeComponentPrompt {
    const char *label;
    int min;
    int max;
};

// Asked year first, as people write dates; stored day first, as LogTime is laid out.
constexpr TimeComponentPrompt TIME_COMPONENTS[6] = {
    {"Jahr (z.B. 2025)", 1970, 2100}, {"Monat (1-12)", 1, 12},  {"Tag (1-31)", 1, 31},
    {"Stunde (0-23)", 0, 23},         {"Minute (0-59)", 0, 59}, {"Sekunde (0-59)", 0, 59},
};

// Reads the six components of one pattern into t. Returns 0, or the
// navigation code that cancelled the reads (t is then left unfinished).
int
read_time_pattern(LogTime *t)
{
    int value[6];
    for (int i = 0; i < 6; i++) {
        const TimeComponentPrompt &c = TIME_COMPONENTS[i];
        value[i] = safe_read_time_component_with_wildcard(c.label, c.min, c.max);
        // -1 is the wildcard; only the navigation codes lie below it.
        if (value[i] < -1)
            return value[i];
    }
    t->year = value[0];
    t->month = value[1];
    t->day = value[2];
    t->hour = value[3];
    t->minute = value[4];
    t->second = value[5];
    return 0;
}

void
add_timerange_filter()
{
    if (filters.timerange_filter_count >= MAX_FILTERS) {
        printf("ERROR: Maximale Anzahl Zeitraum-Filter erreicht (%d)!\n", MAX_FILTERS);
        return;
    }
    puts("\nZEITRAUM FILTER HINZUFÜGEN (Wildcards unterstützt)\n"
         "Verwenden Sie * für beliebige Werte (z.B. für Geschäftszeiten, Wochenenden)\n"
         "Cross-midnight Bereiche (z.B. 22:00-06:00) werden automatisch erkannt.\n");
    TimeRangeFilter scratch = {};
    puts("STARTZEIT:");
    if (read_time_pattern(&scratch.start) != 0)
        return;
    puts("\nENDZEIT:");
    if (read_time_pattern(&scratch.end) != 0)
        return;
    if (!validate_time_filter(&scratch)) {
        puts("Filter validation failed. Please try again.");
        return;
    }
    puts("\nFilter-Typ wählen:\n"
         "1. Einschließen (nur Ereignisse IN diesem Zeitraum/Muster)\n"
         "2. Ausschließen (Ereignisse in diesem Zeitraum/Muster NICHT anzeigen)");
    int is_exclude = read_filter_type();
    if (is_exclude < 0)
        return;
    scratch.is_exclude = is_exclude;
    filters.timerange_filters[filters.timerange_filter_count] = scratch;
    filters.timerange_filter_count++;
    printf("Zeitraum-Filter mit Wildcards hinzugefügt. Gesamt: %d\n", filters.timerange_filter_count);
}

// A single slot rather than a list: setting it again overwrites it, so there
// is no limit to test.
void
add_annotated_filter()
{
    puts("\nFilter-Typ wählen:\n"
         "1. Einschließen (nur Einträge mit Annotationen)\n"
         "2. Ausschließen (Einträge mit Annotationen NICHT anzeigen)");
    int is_exclude = read_filter_type();
    if (is_exclude < 0)
        return;
    filters.annotated_filter_exclude = is_exclude;
    filters.annotated_filter_active = 1;
    puts("Annotations-Flag Filter hinzugefügt.");
}

void
print_add_filter_menu()
{
    fputs("\nFILTER HINZUFÜGEN\n"
          "1. Status-Code (exakte Suche)\n"
          "2. IP-Adresse (exakte Suche)\n"
          "3. Zeitraum (Start- und Endzeit)\n"
          "4. User-Agent (Teilstring-Suche)\n"
          "5. HTTP-Methode (Teilstring-Suche)\n"
          "6. URL-Pfad (Teilstring-Suche)\n"
          "7. Hat Annotation\n"
          "8. Annotation (Teilstring-Suche)\n"
          "Navigation: [b]Zurück [m]Hauptmenü [q]Beenden\n"
          "Auswahl: ",
          stdout);
}

void
run_add_filter_choice(int choice)
{
    switch (choice) {
    case 1: add_status_filter(); break;
    case 2: add_text_filter<IpFilterKind>(); break;
    case 3: add_timerange_filter(); break;
    case 4: add_text_filter<UserAgentFilterKind>(); break;
    case 5: add_text_filter<MethodFilterKind>(); break;
    case 6: add_text_filter<UrlFilterKind>(); break;
    case 7: add_annotated_filter(); break;
    case 8: add_text_filter<AnnotationFilterKind>(); break;
    case NAV_BACK:
    case NAV_MAIN_MENU:
    case NAV_INVALID: break;
    default: puts("ERROR: Ungültige Auswahl! Bitte wählen Sie 1-8 oder b/m/q."); break;
    }
}

}  // namespace

int
menu_set_filters()
{
    int choice = 0;
    while (choice != NAV_BACK && choice != NAV_MAIN_MENU) {
        show_status();
        print_add_filter_menu();
        choice = handle_menu_shortcuts(read_menu_input());
        run_add_filter_choice(choice);
    }
    return choice;
}
