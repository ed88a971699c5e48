#ifndef INPUT_ENTRY_FIELDS_H
#define INPUT_ENTRY_FIELDS_H

// The rules every reader of the operator's formats (the text matcher, a JSON
// reader) fills an entry by: which logged value gives the entry's address,
// and what a field becomes that the format does not log.

#include <cstddef>

#include "input/format/line_parser.h"
#include "input/store/log_entry.h"

// The sources of the entry's address, in the order they are tried.
enum AddressSource {
    FROM_REMOTE_ADDR,          // $remote_addr, as nginx computed it
    FROM_REALIP_REMOTE_ADDR,   // $realip_remote_addr, likewise
    FROM_X_REAL_IP,            // $http_x_real_ip: client text
    FROM_X_FORWARDED_FOR,      // $http_x_forwarded_for: client text, a list
    ADDRESS_SOURCE_COUNT,
};

// The logged value of each source, [text, text + length); null text where
// the format or the line has none.
struct AddressSources {
    const char *text[ADDRESS_SOURCE_COUNT] = {};
    size_t length[ADDRESS_SOURCE_COUNT] = {};
};

// The address source a variable of the format is (its name without "$"), or
// ADDRESS_SOURCE_COUNT when it is none.
AddressSource address_source_of(const char *name, size_t length);

// The address in a header's value as a client sent it: its first
// comma-separated item, blanks around it, a port and the brackets of an
// IPv6 address taken off, when that is an IPv4 or IPv6 address; false (and
// from, to unchanged) for anything else.
bool address_in_header(const char *text, size_t length, const char *&from, const char *&to);

// The text of a field that the line does not give.
inline constexpr char ABSENT_FIELD[] = "-";

// Sets out's address from the first source that gives one: a value nginx
// computed, when it is not empty; a header, when address_in_header finds an
// address in it. With none, the address is "-". Inline, as it runs for
// every line.
inline void
take_entry_address(const AddressSources &sources, ParsedLine &out)
{
    for (int i = 0; i < ADDRESS_SOURCE_COUNT; i++) {
        const char *text = sources.text[i];
        if (text == nullptr)
            continue;
        size_t length = sources.length[i];
        const char *from = text, *to = text + length;
        if (i == FROM_X_REAL_IP || i == FROM_X_FORWARDED_FOR) {
            if (!address_in_header(text, length, from, to))
                continue;
        } else if (length == 0) {
            continue;
        }
        set_field_text(out, CUT_IP_ADDRESS, out.ip_address, out.ip_address_length, IP_ADDRESS_WIDTH, from,
                       to);
        return;
    }
    out.ip_address = ABSENT_FIELD;
    out.ip_address_length = 1;
}

// Gives every field the value it has when the format does not log it, as the
// built-in parser fills an absent field: "-" for the texts (address, method,
// URI, referrer, agent), 0 for status and bytes, no zone offset. The time is
// left alone: a format cannot lack it.
inline void
set_absent_fields(ParsedLine &out)
{
    out.ip_address = out.method = out.url_path = out.referrer = out.user_agent = ABSENT_FIELD;
    out.ip_address_length = out.method_length = out.url_path_length = out.referrer_length =
        out.user_agent_length = 1;
    out.status_code = 0;
    out.bytes_sent = 0;
    out.zone_offset = NO_ZONE_OFFSET;
    out.cut = 0;
}

#endif  // INPUT_ENTRY_FIELDS_H
