#ifndef REPORT_CSV_STREAM_H
#define REPORT_CSV_STREAM_H

#include "input/read/log_loader.h"
#include "report/csv_export.h"

// Loads the log at input_path and exports the entries that pass the filter
// set as it goes, keeping none of them: the rows are staged (StagedFile)
// until the load is done and the name is known (asked for when name is
// null), and only then does "<name>.csv" change, with the messages of
// export_filtered_entries. A run that ends before that point (a malformed
// line, no name, a signal) leaves an existing file as it was and no staged
// file behind; so does a write that fails. Where no staged file can be made,
// the log is loaded into the store and exported from there. A sink given as
// beside sees every block of the load too. drop_line as for
// export_filtered_entries.
void load_and_export(const char *input_path, const char *name, DropInputLine drop_line,
                     EntrySink *beside = nullptr);

#endif  // REPORT_CSV_STREAM_H
