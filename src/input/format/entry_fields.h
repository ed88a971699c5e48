#ifndef INPUT_ENTRY_FIELDS_H
#define INPUT_ENTRY_FIELDS_H

// The rules every reader of the operator's formats (the text matcher, a JSON
// reader) fills an entry by: which logged value gives the entry's address,
// and what a field becomes that the format does not log.

#include <cstddef>

#include "input/format/line_parser.h"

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

// Sets out's address from the first source that gives one: a value nginx
// computed, when it is not empty; a header, when address_in_header finds an
// address in it. With none, the address is "-".
void take_entry_address(const AddressSources &sources, ParsedLine &out);

// Gives every field the value it has when the format does not log it, as the
// built-in parser fills an absent field: "-" for the texts (address, method,
// URI, referrer, agent), 0 for status and bytes, no zone offset. The time is
// left alone: a format cannot lack it.
void set_absent_fields(ParsedLine &out);

#endif  // INPUT_ENTRY_FIELDS_H
