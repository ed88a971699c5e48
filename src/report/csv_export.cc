#include "report/csv_export.h"

void export_filtered_entries(const char *) {}
