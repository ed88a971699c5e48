/*
 * Maps a variable name to its place in the source order, and cuts an address out of a header
 * value. address_in_header narrows two pointers over the caller's text to the first item, then
 * tries it bracketed, bare, and as IPv4 with a port. Each form ends in is_ip_address, which hands
 * inet_pton a terminated copy. The result points into the caller's text, so it lives no longer
 * than that text.
 */
#include "input/format/entry_fields.h"

#include <arpa/inet.h>

#include <cstring>


namespace {

bool
is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether [from, to) is written as an IPv4 or IPv6 address.
bool
is_ip_address(const char *from, const char *to)
{
    char text[INET6_ADDRSTRLEN + 1];
    size_t n = static_cast<size_t>(to - from);
    // A NUL would end the text early, and what is before it may be an address.
    if (n == 0 || n >= sizeof text || memchr(from, '\0', n) != nullptr)
        return false;
    memcpy(text, from, n);
    text[n] = '\0';
    unsigned char bytes[16];
    return inet_pton(AF_INET, text, bytes) == 1 || inet_pton(AF_INET6, text, bytes) == 1;
}

}  // namespace

AddressSource
address_source_of(const char *name, size_t length)
{
    // Must stay in the order of AddressSource, as the index found is cast to the enum.
    static const char *const NAMES[ADDRESS_SOURCE_COUNT] = {"remote_addr", "realip_remote_addr", "http_x_real_ip",
                                                            "http_x_forwarded_for"};
    for (int i = 0; i < ADDRESS_SOURCE_COUNT; i++)
        if (strlen(NAMES[i]) == length && memcmp(NAMES[i], name, length) == 0)
            return static_cast<AddressSource>(i);
    return ADDRESS_SOURCE_COUNT;
}

bool
address_in_header(const char *text, size_t length, const char *&from, const char *&to)
{
    const char *end = text + length;
    const char *p = text;
    while (p < end && is_blank(*p))
        p++;
    const char *q = static_cast<const char *>(memchr(p, ',', static_cast<size_t>(end - p)));
    if (q == nullptr)
        q = end;
    // An item of blanks only ends as p == q, which every form below refuses.
    while (q > p && is_blank(q[-1]))
        q--;
    if (q > p && *p == '[') {
        // [2001:db8::1] or [2001:db8::1]:443
        const char *close = static_cast<const char *>(memchr(p, ']', static_cast<size_t>(q - p)));
        if (close == nullptr)
            return false;
        const char *after = close + 1;
        if (after != q) {
            if (*after != ':' || after + 1 == q)
                return false;
            for (const char *d = after + 1; d < q; d++)
                if (*d < '0' || *d > '9')
                    return false;
        }
        if (!is_ip_address(p + 1, close))
            return false;
        from = p + 1;
        to = close;
        return true;
    }
    // The whole item is tried before a port is split off: "2001:db8::1:443" is taken entire, with
    // 443 as its last group.
    if (is_ip_address(p, q)) {
        from = p;
        to = q;
        return true;
    }
    // 192.0.2.1:8080: one colon only, else it would be IPv6.
    const char *colon = static_cast<const char *>(memchr(p, ':', static_cast<size_t>(q - p)));
    if (colon == nullptr || memchr(colon + 1, ':', static_cast<size_t>(q - colon - 1)) != nullptr || colon + 1 == q)
        return false;
    for (const char *d = colon + 1; d < q; d++)
        if (*d < '0' || *d > '9')
            return false;
    if (!is_ip_address(p, colon) || memchr(p, '.', static_cast<size_t>(colon - p)) == nullptr)
        return false;
    from = p;
    to = colon;
    return true;
}
