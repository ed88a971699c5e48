#ifndef REPORT_CRS_SECTION_H
#define REPORT_CRS_SECTION_H

// The report's section on the Core Rule Set's verdicts (--crs): the attack
// categories of the flagged entries, the rules that matched most with their
// messages, and the addresses with the highest summed score. Gathered while
// the log is loaded, over the entries that pass the filter set.

#include <cstdint>
#include <string>

#include "input/read/log_loader.h"

// How many rules and addresses the section lists.
constexpr size_t CRS_SECTION_TOP = 20;

// Sums up the verdicts of the passing entries, in reading order, as each
// block is committed; the filter set must be prepared before the load.
// What it gathered is what append_crs_section shows.
class CrsReportSink : public EntrySink {
public:
    CrsReportSink();
    void commit(EntryBlock &block, int32_t first_index) override;
};

// Appends the section; nothing in a run without --crs.
void append_crs_section(std::string &out);

#endif  // REPORT_CRS_SECTION_H
