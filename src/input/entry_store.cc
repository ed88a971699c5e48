#include "input/entry_store.h"

#include <cstdio>
#include <cstdlib>

#include "process_end.h"
#include "verbose.h"

// ---- globals ----
LogEntry *all_entries = nullptr;
int32_t max_entries = 0;
int32_t total_entries = 0;

namespace {

constexpr int32_t INITIAL_CAPACITY = 1000;
constexpr double GROWTH_FACTOR = 1.1;

unsigned long
bytes_for(int32_t records)
{
    return static_cast<unsigned long>(records) * sizeof(LogEntry);
}

}  // namespace

void
allocate_initial_memory()
{
    max_entries = INITIAL_CAPACITY;
    // Neither zeroed nor touched: the parser writes only the bytes each field
    // needs, so the pages it never reaches cost no memory.
    all_entries = static_cast<LogEntry *>(malloc(bytes_for(INITIAL_CAPACITY)));
    if (all_entries == nullptr) {
        printf("ERROR: Konnte %d Einträge nicht allozieren, ..\n", INITIAL_CAPACITY);
        printf("ERROR: %lu Bytes\n", bytes_for(INITIAL_CAPACITY));
        end_process(1);
    }
}

void
mem_expand_dynamically()
{
    if (total_entries < max_entries)
        return;
    int32_t old_capacity = max_entries;
    int32_t new_capacity = static_cast<int32_t>(old_capacity * GROWTH_FACTOR);
    max_entries = new_capacity;
    if (flag_verbose)
        printf("DEBUG: Dynamische Speichererweiterung von %d auf %d Einträge um Faktor %f\n", old_capacity,
               new_capacity, GROWTH_FACTOR);
    // A block this large is mapped by the allocator, so growing it remaps the
    // pages instead of copying them.
    void *grown = realloc(all_entries, bytes_for(new_capacity));
    if (grown == nullptr) {
        printf("ERROR: Speicher konnte nicht auf %d Einträge erweitert werden, ..\n", new_capacity);
        printf("ERROR: Benötigter Speicher: %lu Bytes\n", bytes_for(new_capacity));
        cleanup_and_exit();
    }
    all_entries = static_cast<LogEntry *>(grown);
    if (flag_verbose)
        printf("DEBUG: Speicher erfolgreich erweitert auf %lu Bytes\n", bytes_for(new_capacity));
}

void
cleanup_memory()
{
    if (all_entries != nullptr) {
        // Printed in every run, with or without -v: the operator always sees
        // how much the store held.
        printf("\nDEBUG: %lu Bytes Speicher werden freigegeben\n", bytes_for(max_entries));
        free(all_entries);
        all_entries = nullptr;
    }
    max_entries = 0;
    total_entries = 0;
}

void
cleanup_and_exit()
{
    if (flag_verbose)
        puts("DEBUG: Programmende. Speicher wird freigegeben und mit NULL überschrieben.");
    cleanup_memory();
    end_process(1);
}
