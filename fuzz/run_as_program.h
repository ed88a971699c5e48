#ifndef FUZZ_RUN_AS_PROGRAM_H
#define FUZZ_RUN_AS_PROGRAM_H

// What the program's run hands the lower parts before anything loads: each
// line labelled by the annotator, a time range with warnings asked about on
// the console. Every target calls it once, from LLVMFuzzerInitialize; inline,
// so that the target's own object pulls in what it names.

#include "annotate/annotator.h"
#include "console/console_input.h"
#include "filter/time_pattern.h"
#include "input/store/entry_labels.h"

inline void
fuzz_run_as_program()
{
    set_entry_labeller(annotation_labeller());
    set_time_range_answer(read_yes_no_answer);
}

#endif  // FUZZ_RUN_AS_PROGRAM_H
