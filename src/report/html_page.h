#ifndef REPORT_HTML_PAGE_H
#define REPORT_HTML_PAGE_H

#include <cstdint>
#include <string>

#include "report/report_sink.h"

// What the page says about the run besides the aggregates.
struct ReportRun {
    const char *input_path;
    // The active filters as start arguments, empty when none is set.
    std::string filter_args;
    // The rule hits of every loaded entry, as the summary prints them.
    int64_t suspicious_patterns;
    // With --skip-malformed, the lines the load skipped; -1 without it.
    int64_t skipped_lines = -1;
};

// The whole page: one self-contained HTML document with inline SVG charts,
// no script and no reference to anything outside it. Every text from the
// log is escaped where it is written.
std::string render_report_page(const ReportData &data, const ReportRun &run);

#endif  // REPORT_HTML_PAGE_H
