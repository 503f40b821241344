/*
 * Tests ip_spelling, which sorts a host string into the notation an IP address is written in
 * (dotted, decimal, octal, hex, IPv6, IPv4-mapped) or none, and ip_spelling_name, the text each
 * kind has in the output.
 */
#include "text/address_parts.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

struct IpRow {
    const char* host;
    IpSpelling spelling;
};

TEST(IpSpelling, Table) {
    // Fewer than four parts count as decimal, with the last part filling the remaining bytes, so
    // the 257 in "192.168.257" fits. A leading 0 makes a part octal and 0x makes it hex, and any
    // hex part makes the whole address hex. None covers 4294967296 (one over 32 bits), the
    // one-byte last part 256, the two-byte last part 65536 and the non-octal "08".
    const IpRow rows[] = {
        {"192.168.1.1", IpSpelling::dotted},
        {"192.168.1.1.", IpSpelling::dotted},
        {"3232235777", IpSpelling::decimal},
        {"192.168.257", IpSpelling::decimal},
        {"127.1", IpSpelling::decimal},
        {"0", IpSpelling::decimal},
        {"4294967295", IpSpelling::decimal},
        {"0300.0250.1.1", IpSpelling::octal},
        {"030052000401", IpSpelling::octal},
        {"0xc0a80101", IpSpelling::hex},
        {"0XC0.0xA8.1.1", IpSpelling::hex},
        {"0xc0.0250.1.1", IpSpelling::hex},
        {"0x", IpSpelling::hex},  // "0x" alone is zero
        {"[2001:db8::1]", IpSpelling::ipv6},
        {"[::1]", IpSpelling::ipv6},
        {"[fe80::1%25eth0]", IpSpelling::ipv6},
        {"[::ffff:192.168.1.1]", IpSpelling::ipv4_mapped},
        {"[::FFFF:c0a8:101]", IpSpelling::ipv4_mapped},
        // Not IP addresses.
        {"4294967296", IpSpelling::none},
        {"256.1.1.1", IpSpelling::none},
        {"1.2.3.4.5", IpSpelling::none},
        {"192.168.1.256", IpSpelling::none},
        {"1.2.65536", IpSpelling::none},
        {"08.1.1.1", IpSpelling::none},
        {"0xg.1.1.1", IpSpelling::none},
        {"1..2.3", IpSpelling::none},
        {"example.com", IpSpelling::none},
        {"1.2.3.com", IpSpelling::none},
        {"", IpSpelling::none},
        {".", IpSpelling::none},
        {"99999999999999999999999", IpSpelling::none},
        {"[::1", IpSpelling::none},
        {"[example]", IpSpelling::none},
        {"[]", IpSpelling::none},
    };
    for (const IpRow& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(ip_spelling(row.host), row.spelling);
    }
}

TEST(IpSpelling, NamesAreThoseOfTheOutput) {
    // The names follow the output's own spelling, such as the hyphen in "ipv4-mapped".
    EXPECT_EQ(ip_spelling_name(IpSpelling::ipv4_mapped), "ipv4-mapped");
    EXPECT_EQ(ip_spelling_name(IpSpelling::decimal), "decimal");
}

}  // namespace
}  // namespace brevora
