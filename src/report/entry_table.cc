#include "report/entry_table.h"

void show_filtered_entries(int) {}
