#ifndef INPUT_STORE_LOG_ENTRY_H
#define INPUT_STORE_LOG_ENTRY_H

#include <cstddef>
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

// The widths of the record every entry was first drawn as. A text field keeps
// at most its width minus one characters, so what filters compare and reports
// show is cut where that record cut it.
constexpr size_t IP_ADDRESS_WIDTH = 50;
constexpr size_t METHOD_WIDTH = 10;
constexpr size_t URL_PATH_WIDTH = 8192;
constexpr size_t REFERRER_WIDTH = 128;
constexpr size_t USER_AGENT_WIDTH = 256;
constexpr size_t SOURCE_FILE_WIDTH = 256;
constexpr size_t PARSING_TIMESTAMP_WIDTH = 32;
constexpr size_t ANNOTATION_WIDTH = 64;

// Bits of Entry::cut_fields(): the texts the load cut to their width.
constexpr uint8_t CUT_IP_ADDRESS = 1;
constexpr uint8_t CUT_METHOD = 2;
constexpr uint8_t CUT_URL_PATH = 4;
constexpr uint8_t CUT_REFERRER = 8;
constexpr uint8_t CUT_USER_AGENT = 16;

// The bits of the eighteen annotation rules (one with two labels) in an
// entry's label bits; the bits above them belong to --crs.
constexpr uint32_t ANNOTATION_RULE_BITS = (uint32_t{1} << 19) - 1;

// The size of that record: the unit of every memory figure the program prints.
// The figures count records of this size, not the bytes the compact store holds.
constexpr unsigned long DESIGNED_RECORD_SIZE = 9024;

// The zone offset of a log line's time as written, " +HHMM" or " -HHMM" with
// hours 00-23 and minutes 00-59: HHMM as a number for "+", -1 - HHMM for "-"
// (so "-0000" stays apart from "+0000"). NO_ZONE_OFFSET when the line has no
// such offset.
constexpr int16_t NO_ZONE_OFFSET = INT16_MIN;

// The seconds east of UTC of an offset; none counts as UTC.
inline int64_t
zone_offset_seconds(int16_t zone)
{
    if (zone == NO_ZONE_OFFSET)
        return 0;
    int hhmm = zone < 0 ? -1 - zone : zone;
    int64_t seconds = int64_t{hhmm / 100} * 3600 + int64_t{hhmm % 100} * 60;
    return zone < 0 ? -seconds : seconds;
}

// Writes the offset as "+HH:MM" or "-HH:MM" (seven bytes with the NUL); no
// offset is written as "+00:00".
inline void
format_zone_offset(int16_t zone, char *out)
{
    int hhmm = 0;
    char sign = '+';
    if (zone != NO_ZONE_OFFSET) {
        sign = zone < 0 ? '-' : '+';
        hhmm = zone < 0 ? -1 - zone : zone;
    }
    out[0] = sign;
    out[1] = static_cast<char>('0' + hhmm / 1000);
    out[2] = static_cast<char>('0' + hhmm / 100 % 10);
    out[3] = ':';
    out[4] = static_cast<char>('0' + hhmm / 10 % 10);
    out[5] = static_cast<char>('0' + hhmm % 10);
    out[6] = '\0';
}

// One parsed log line as the store keeps it: numbers inline, the five texts of
// the line one after another in an arena (each NUL-terminated), and the texts
// that many entries share (source file, parse time stamp, annotation) once
// each, pointed to. Every text pointer stays valid until the store is freed.
// Only src/input/ builds entries; everything else reads them through these
// accessors.
class Entry {
public:
    const char *ip_address() const { return text_; }
    const char *method() const { return text_ + ip_address_length() + 1; }
    const char *url_path() const { return method() + method_length() + 1; }
    const char *referrer() const { return url_path() + url_path_length() + 1; }
    const char *user_agent() const { return referrer() + referrer_length() + 1; }
    size_t ip_address_length() const { return ip_len_ & LENGTH_MASK; }
    size_t method_length() const { return method_len_ & LENGTH_MASK; }
    size_t url_path_length() const { return url_len_ & LENGTH_MASK; }
    size_t referrer_length() const { return referrer_len_ & LENGTH_MASK; }
    size_t user_agent_length() const { return user_agent_len_ & LENGTH_MASK; }
    // The texts the load cut to their field width, as CUT_* bits.
    uint8_t cut_fields() const
    {
        return static_cast<uint8_t>((ip_len_ >> 15) | (method_len_ >> 15) << 1 | (url_len_ >> 15) << 2 |
                                    (referrer_len_ >> 15) << 3 | (user_agent_len_ >> 15) << 4);
    }

    int32_t status_code() const { return status_code_; }
    int32_t bytes_sent() const { return bytes_sent_; }
    LogTime time() const { return time_; }
    // The zone offset written in the line's time (see NO_ZONE_OFFSET).
    int16_t zone_offset() const { return zone_offset_; }

    const char *source_file() const { return source_file_; }
    const char *parsing_timestamp() const { return parsing_timestamp_; }
    // 1 when at least one annotation rule fired. The top bit only marks an
    // entry the Core Rule Set has a verdict on (annotate/crs_check.h).
    int32_t annotated() const { return (rules_ & 0x7fffffffu) != 0 ? 1 : 0; }
    // The labels of the rules that fired, comma-joined, at most 63 characters;
    // with --crs the categories of a CRS-flagged entry follow them.
    const char *annotation() const { return annotation_; }
    // One bit per annotation rule, in the order the rules are tried.
    uint32_t annotation_rules() const { return rules_ & ANNOTATION_RULE_BITS; }
    // Those bits and, above them, what --crs adds (annotate/crs_check.h).
    uint32_t label_bits() const { return rules_; }

private:
    friend struct EntryBuilder;

    // A length's top bit tells that its text was cut: the widths leave it
    // free, and the record keeps its size.
    static constexpr uint16_t CUT_BIT = 0x8000;
    static constexpr uint16_t LENGTH_MASK = 0x7FFF;

    const char *text_;
    const char *source_file_;
    const char *parsing_timestamp_;
    const char *annotation_;
    LogTime time_;
    int32_t status_code_;
    int32_t bytes_sent_;
    uint32_t rules_;
    uint16_t ip_len_;
    uint16_t method_len_;
    uint16_t url_len_;
    uint16_t referrer_len_;
    uint16_t user_agent_len_;
    int16_t zone_offset_;
};

static_assert(URL_PATH_WIDTH - 1 <= 0x7FFF, "text lengths are kept in 15 bits");

#endif  // INPUT_STORE_LOG_ENTRY_H
