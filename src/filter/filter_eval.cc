#include "filter/filter_eval.h"

#include "input/entry_store.h"

int passes_filter(int) { return 1; }
int count_filtered_entries() { return total_entries; }
