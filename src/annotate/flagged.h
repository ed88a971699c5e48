#ifndef ANNOTATE_FLAGGED_H
#define ANNOTATE_FLAGGED_H

#include "annotate/crs_check.h"
#include "input/store/log_entry.h"

// 1 when an entry counts as an attack request: at least one rule labelled it,
// or with --crs the Core Rule Set scored it at its threshold.
// Every view that asks "was this request flagged" (the attackers, the
// outcome of the rules) asks here, so a further verdict joins in one place.
inline int
entry_is_flagged(const Entry &e)
{
    return e.annotation_rules() != 0 || crs_flagged(e) ? 1 : 0;
}

#endif  // ANNOTATE_FLAGGED_H
