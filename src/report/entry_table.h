#ifndef REPORT_ENTRY_TABLE_H
#define REPORT_ENTRY_TABLE_H

// Prints the passing entries as a fixed-width table; limit 0 prints all of
// them, a positive limit at most that many rows.
void show_filtered_entries(int limit);

// The same, with the number of passing entries already counted by the caller
// (used only when limit is not 0).
void show_filtered_entries(int limit, int passing);

#endif  // REPORT_ENTRY_TABLE_H
