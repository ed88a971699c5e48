#ifndef FILTER_FILTER_EVAL_H
#define FILTER_FILTER_EVAL_H

#include "input/log_entry.h"

// 1 if all_entries[index] passes every kind of the global filter set.
int passes_filter(int index);

// Number of entries among the first total_entries that pass.
int count_filtered_entries();

// One matcher per kind; each returns 1 if the entry field passes that kind.
int status_code_matches(int code);
int method_matches(const char *method);
int ip_address_matches(const char *ip);
int time_matches(LogTime time);
int user_agent_matches(const char *user_agent);
int url_matches(const char *url);
int is_annotated(int annotated);
int annotation_matches(const char *annotation);

#endif  // FILTER_FILTER_EVAL_H
