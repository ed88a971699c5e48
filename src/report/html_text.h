#ifndef REPORT_HTML_TEXT_H
#define REPORT_HTML_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text from a log line as the report shows it: every C0 control byte, DEL and
// UTF-8 encoded C1 control as \xHH (as on the terminal), and every byte that
// is not part of valid UTF-8 as \xHH too, so the page is valid UTF-8 whatever
// the log holds. Not yet escaped for HTML.
std::string shown_form(std::string_view text);

// Appends text, already in its shown form, escaped for HTML element content
// or a double-quoted attribute value: & < > " ' become character references.
void append_html_escaped(std::string &out, std::string_view text);

// Appends a text from a log: its shown form, HTML-escaped. Safe both as
// element content and inside a double-quoted attribute value.
void append_log_text(std::string &out, std::string_view text);

// Appends a text from a log as element content, cut to at most limit
// characters with "…" when it is longer; a cut text goes into a span whose
// title holds the whole shown form.
void append_log_text_cut(std::string &out, std::string_view text, size_t limit);

// Appends a whole number as the page shows it: with a dot between every
// three digits, as German writes it (1.000.000; -1.234; 999).
void append_count(std::string &out, int64_t value);

#endif  // REPORT_HTML_TEXT_H
