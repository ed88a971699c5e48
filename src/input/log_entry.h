#ifndef INPUT_LOG_ENTRY_H
#define INPUT_LOG_ENTRY_H

#include <cstdint>

// A point in time, fields in this order. In entries: the clock time as written
// in the log line. In time patterns: -1 in any field means "any value".
struct LogTime {
    int32_t day;
    int32_t month;
    int32_t year;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// One parsed access-log line. The layout is fixed: the memory figures the
// program prints are counts of records times this size.
struct LogEntry {
    char ip_address[50];
    char method[10];
    char url_path[8192];
    int32_t status_code;
    int32_t bytes_sent;
    LogTime time;
    char referrer[128];
    char user_agent[256];
    char source_file[256];
    char parsing_timestamp[32];
    int32_t annotated;
    char annotation[64];
};

static_assert(sizeof(LogEntry) == 9024, "LogEntry must keep its designed layout");

#endif  // INPUT_LOG_ENTRY_H
