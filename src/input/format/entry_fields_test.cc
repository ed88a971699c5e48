/*
 * Checks the rules that fill an entry's address and its absent fields. The tests go from the
 * smallest part up: address_in_header alone on header texts, then take_entry_address choosing
 * among all sources, then the defaults of set_absent_fields. They call the functions directly on
 * literals, with no log line or format involved.
 */
#include "input/format/entry_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each refused case differs from an accepted one in some small way: "[2001:db8::1]:443" gives an
// address, while "[2001:db8::1]x" has something other than a port after the bracket.
TEST(EntryFields, FindsAnAddressInAHeaderOnlyWhereItsFirstItemIsOne)
{
    const struct {
        const char *header, *address;  // null: none
    } cases[] = {
        {"9.9.9.9,8.8.8.8", "9.9.9.9"},
        {"203.0.113.7, 10.0.0.1", "203.0.113.7"},
        {"  2001:db8::1 , 10.0.0.1", "2001:db8::1"},
        {"[2001:db8::1]:443", "2001:db8::1"},
        {"[2001:db8::1]", "2001:db8::1"},
        {"192.0.2.1:8080, x", "192.0.2.1"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"", nullptr},
        {"-", nullptr},
        {"a b", nullptr},
        {"unknown, 192.0.2.1", nullptr},
        {"1.2.3", nullptr},
        {"192.0.2.1:", nullptr},
        {"192.0.2.1:80x", nullptr},
        {"[2001:db8::1]x", nullptr},
        {"[192.0.2.1", nullptr},
        {"2001:db8::1:443x", nullptr},
        {"999.0.0.1", nullptr},
    };
    for (const auto &c : cases) {
        const char *from = nullptr, *to = nullptr;
        bool found = address_in_header(c.header, strlen(c.header), from, to);
        EXPECT_EQ(c.address != nullptr, found) << c.header;
        // EXPECT_EQ above does not end the test, so the null check keeps a wrongly found address
        // from being compared with a null pointer.
        if (found && c.address != nullptr) {
            EXPECT_EQ(c.address, std::string(from, to)) << c.header;
        }
    }
    // What stands before a NUL may be an address; the whole value is none.
    const char with_nul[] = "[2001:db8::7\0\0]:443";
    const char *from = nullptr, *to = nullptr;
    // The length is sizeof less the closing NUL, as strlen would stop at the first NUL inside. The
    // "]" is found behind the NULs, so it is the NUL check of is_ip_address that refuses this.
    EXPECT_FALSE(address_in_header(with_nul, sizeof with_nul - 1, from, to));
    EXPECT_FALSE(address_in_header("192.0.2.1\0x", 11, from, to));
}

TEST(EntryFields, TakesTheFirstSourceThatGivesAnAddressElseADash)
{
    // Takes the four values in the order of AddressSource; a null stands for a source that is not
    // logged, "" for one logged empty.
    auto address = [](const char *remote, const char *realip, const char *real_ip, const char *forwarded) {
        AddressSources s;
        const char *values[] = {remote, realip, real_ip, forwarded};
        for (int i = 0; i < ADDRESS_SOURCE_COUNT; i++) {
            s.text[i] = values[i];
            s.length[i] = values[i] != nullptr ? strlen(values[i]) : 0;
        }
        ParsedLine out;
        set_absent_fields(out);
        take_entry_address(s, out);
        return std::string(out.ip_address, out.ip_address_length);
    };
    EXPECT_EQ("192.0.2.1", address("192.0.2.1", "10.0.0.1", nullptr, "203.0.113.9"));
    // The first two sources are taken without a check that they are addresses, so "unix:" stays as
    // it is.
    EXPECT_EQ("unix:", address("unix:", nullptr, nullptr, nullptr));
    EXPECT_EQ("10.0.0.1", address("", "10.0.0.1", nullptr, nullptr));
    // "a b" is no address, so the search goes on to the list and takes its first item.
    EXPECT_EQ("203.0.113.9", address(nullptr, nullptr, "a b", "203.0.113.9, 10.0.0.1"));
    EXPECT_EQ("192.0.2.5", address(nullptr, nullptr, "192.0.2.5", "203.0.113.9"));
    EXPECT_EQ("-", address(nullptr, nullptr, "x", "unknown"));
    EXPECT_EQ("-", address(nullptr, nullptr, nullptr, nullptr));
    // Cut to the field's width, as every address is.
    std::string long_value(80, 'a');
    EXPECT_EQ(std::string(49, 'a'), address(long_value.c_str(), nullptr, nullptr, nullptr));

    EXPECT_EQ(FROM_X_FORWARDED_FOR, address_source_of("http_x_forwarded_for", 20));
    // A mere prefix of a known name is none: the lengths, 16 and 20, must agree before any bytes
    // are compared.
    EXPECT_EQ(ADDRESS_SOURCE_COUNT, address_source_of("http_x_forwarded", 16));
}

TEST(EntryFields, AnAbsentFieldIsADashOrZero)
{
    ParsedLine out;
    set_absent_fields(out);
    // The first element spells out std::pair so that the type of the list can be deduced. Building
    // the string from text and length checks both.
    for (auto [text, length] : {std::pair{out.ip_address, out.ip_address_length}, {out.method, out.method_length},
                                {out.url_path, out.url_path_length}, {out.referrer, out.referrer_length},
                                {out.user_agent, out.user_agent_length}})
        EXPECT_EQ("-", std::string(text, length));
    EXPECT_EQ(0, out.status_code);
    EXPECT_EQ(0, out.bytes_sent);
    EXPECT_EQ(NO_ZONE_OFFSET, out.zone_offset);
}

}  // namespace
