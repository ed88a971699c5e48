#ifndef FILTER_FILTER_EVAL_H
#define FILTER_FILTER_EVAL_H

#include <cstdint>
#include <functional>

#include "input/store/log_entry.h"

// Folds the values of the global filter set for the tests that follow. A pass
// over the entries calls it once at its start: the dialogs change the set
// between passes, never during one.
void prepare_filters();

// 1 if e passes every kind of the filter set as last prepared.
int entry_passes(const Entry &e);

// Calls row(i) in order for each index among the first total_entries whose
// entry passes the filter set as last prepared (every index when the set is
// empty), until row returns false. The filters are tested a window at a time
// on all threads, the first window first_window entries long and each next
// one twice as long, up to a fixed size.
void for_each_passing_entry(int32_t first_window, const std::function<bool(int32_t)> &row);

// 1 if entry index passes every kind of the global filter set; prepares the
// set itself, so it suits a single test, not a pass.
int passes_filter(int index);

// Number of entries among the first total_entries that pass (prepares the set).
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
