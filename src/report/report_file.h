#ifndef REPORT_REPORT_FILE_H
#define REPORT_REPORT_FILE_H

#include <string>

#include "report/report_sink.h"

// The report's path: file as given, with ".html" added when its last
// component has no extension (no dot after its first character).
std::string report_path(const char *file);

// Writes page to path: staged in a new file beside the target and put in
// place only when all of it was written, so an existing file stays as it
// was when anything fails. A target that is a link is followed. Returns
// false after printing the failure on standard error.
bool write_report_file(const std::string &path, const std::string &page);

// Finishes the sink's figures, renders the page and writes it to the path of
// file, with a line on standard error that tells where it went or why not.
// An empty file is refused with a message. Returns true when the page was
// written.
bool write_html_report(const char *file, ReportSink &sink, const char *input_path);

#endif  // REPORT_REPORT_FILE_H
