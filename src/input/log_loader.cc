// Every line is read whole, whatever its length, and parsed as one line: a
// long request must never split into pieces that the parser would reject.
#include "input/log_loader.h"

#include <dirent.h>
#include <stdio_ext.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "annotate/annotator.h"
#include "input/entry_store.h"
#include "input/gzunpack.h"
#include "input/line_parser.h"
#include "verbose.h"

namespace {

// Files are read in large blocks instead of stdio's page-sized default. Only
// one file is read at a time, so one buffer serves them all.
char stream_buffer[1 << 20];

// Must run right after the stream is opened, before its first read or write:
// stdio accepts a buffer only then.
void
prepare_stream(FILE *f)
{
    // One reader per process: stdio's per-call locking is pure overhead here.
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    setvbuf(f, stream_buffer, _IOFBF, sizeof stream_buffer);
}

// Parses every line of f into the store; returns how many entries it added.
int
load_lines(FILE *f, const char *path)
{
    char *line = nullptr;
    size_t capacity = 0;
    int count = 0;
    while (getline(&line, &capacity, f) != -1) {
        mem_expand_dynamically();
        if (parse_simple_log_line(line, total_entries, path) == 1) {
            total_entries++;
            count++;
        }
    }
    free(line);
    return count;
}

// Returns false when the directory cannot be opened.
bool
load_directory(const char *path)
{
    if (flag_verbose) {
        printf("DEBUG: Verzeichnis erkannt: %s\n", path);
        puts("DEBUG: Suche nach .log Dateien...");
    }
    DIR *dir = opendir(path);
    if (dir == nullptr) {
        printf("ERROR: Kann Verzeichnis '%s' nicht öffnen!\n", path);
        return false;
    }
    size_t path_len = strlen(path);
    const char *join = (path_len > 0 && path[path_len - 1] != '/') ? "/" : "";
    int files = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        const char *name = entry->d_name;
        char full_path[512];
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            printf("WARNING: Überspringe Datei %s, unerwartete Dateisignatur\n", name);
        } else if (strstr(name, "error") != nullptr) {
            printf("WARNING: Überspringe Datei %s, vermutlich Errorlog\n", name);
            puts("INFO: Error-Logs werden in dieser Version nicht unterstützt.");
        } else if (is_log_file(name)) {
            snprintf(full_path, sizeof full_path, "%s%s%s", path, join, name);
            load_regular_file(full_path);
            files++;
        } else if (strstr(name, ".gz") != nullptr) {
            snprintf(full_path, sizeof full_path, "%s%s%s", path, join, name);
            load_gz_file(full_path);
            files++;
        }
    }
    closedir(dir);
    if (files == 0) {
        puts("WARNING: Keine .log Dateien im Verzeichnis gefunden.");
        puts("    Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren");
    } else {
        printf("INFO: Insgesamt %d .log Dateien verarbeitet.\n", files);
    }
    return true;
}

}  // namespace

void
load_log_file(const char *path)
{
    total_entries = 0;
    if (is_directory(path)) {
        // A directory that cannot be opened ends the load here: no total
        // line and no annotation.
        if (!load_directory(path))
            return;
    } else {
        if (flag_verbose)
            printf("DEBUG: Einzelne Datei erkannt: %s\n", path);
        if (strstr(path, ".gz") != nullptr)
            load_gz_file(path);
        else
            load_regular_file(path);
    }
    printf("INFO: Erfolgreich %d Einträge insgesamt geladen.\n", total_entries);
    annotate_suspicious_entries();
    if (flag_verbose)
        printf("DEBUG: Aktueller Speicherverbrauch: %lu Bytes für %d Einträge\n",
               static_cast<unsigned long>(max_entries) * sizeof(LogEntry), max_entries);
}

int
is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int
is_log_file(const char *name)
{
    if (name[0] == '.' || strstr(name, "error") != nullptr || strstr(name, ".gz") != nullptr)
        return 0;
    return strstr(name, ".log") != nullptr || strstr(name, "access") != nullptr ||
           strstr(name, "combined") != nullptr || strstr(name, "redirect") != nullptr;
}

void
load_regular_file(const char *path)
{
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        printf("ERROR: Kann Datei '%s' nicht öffnen!\n", path);
        return;
    }
    prepare_stream(f);
    printf("INFO: Lade Datei: %s\n", path);
    int count = load_lines(f, path);
    fclose(f);
    printf("  -> %d Einträge aus dieser Datei geladen.\n", count);
}

void
load_gz_file(const char *path)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        printf("ERROR: Kann Datei '%s' nicht öffnen!\n", path);
        return;
    }
    printf("INFO: Dekomprimiere Datei: %s\n", path);
    FILE *unpacked = tmpfile();
    if (unpacked == nullptr) {
        puts("ERROR: Kann temporäre Datei nicht erstellen!");
        fclose(in);
        return;
    }
    prepare_stream(unpacked);
    int result = gzUnpackFile(in, unpacked);
    // The large stream buffer may still hold the last unpacked bytes: a full
    // disk shows only when they are written out.
    if (fflush(unpacked) != 0 && result == 0)
        result = 4;
    if (result != 0)
        printf("WARNING: Datei %s konnte nicht vollständig entpackt werden, nur der lesbare Teil wird geladen.\n",
               path);
    rewind(unpacked);
    int count = load_lines(unpacked, path);
    fclose(unpacked);
    fclose(in);
    printf(" -> %d Einträge aus dieser Datei geladen.\n", count);
}
