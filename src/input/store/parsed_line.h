#ifndef INPUT_STORE_PARSED_LINE_H
#define INPUT_STORE_PARSED_LINE_H

// What every line format hands the store: the fields of one line, before they
// become an entry. Lives with the store, so that the store and the annotator
// read it without knowing how lines are parsed.

#include <cstddef>
#include <cstdint>

#include "input/store/log_entry.h"

// The method of a request that names none.
inline constexpr char ATYPICAL_METHOD[] = "ATYPICAL";

// The fields of one parsed line. Texts point into the line itself and are
// already cut to their field widths; method may point to "ATYPICAL".
struct ParsedLine {
    const char *ip_address;
    size_t ip_address_length;
    const char *method;
    size_t method_length;
    const char *url_path;
    size_t url_path_length;
    const char *referrer;
    size_t referrer_length;
    const char *user_agent;
    size_t user_agent_length;
    int32_t status_code;
    int32_t bytes_sent;
    LogTime time;
    int16_t zone_offset;
    // The texts that were cut to their field width (CUT_* of log_entry.h).
    uint8_t cut = 0;
};

#endif  // INPUT_STORE_PARSED_LINE_H
