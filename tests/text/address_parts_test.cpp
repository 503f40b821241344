#include "text/address_parts.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

struct SplitRow {
    const char* address;
    bool split;
    const char* scheme;
    std::optional<std::string> userinfo;
    const char* host;
    std::optional<std::string> port;
    const char* rest;
};

TEST(SplitAddress, Table) {
    const SplitRow rows[] = {
        {"http://example.com/x?y#z", true, "http", {}, "example.com", {}, "/x?y#z"},
        {"HTTPS://Example.COM", true, "https", {}, "Example.COM", {}, ""},
        {"example.com/x", true, "http", {}, "example.com", {}, "/x"},
        {"http://bank.example@evil.example/",
         true,
         "http",
         "bank.example",
         "evil.example",
         {},
         "/"},
        {"http://user:pass@host:8080/p", true, "http", "user:pass", "host", "8080", "/p"},
        // The last "@" ends the userinfo, as browsers read it.
        {"http://a@b@c/", true, "http", "a@b", "c", {}, "/"},
        // "\" ends the authority: "evil.example" is the host, the rest is the path.
        {"http://evil.example\\@bank.example/",
         true,
         "http",
         {},
         "evil.example",
         {},
         "\\@bank.example/"},
        {"http://host?q=a@b", true, "http", {}, "host", {}, "?q=a@b"},
        {"http://host#a@b", true, "http", {}, "host", {}, "#a@b"},
        {"http://[::1]:81/", true, "http", {}, "[::1]", "81", "/"},
        {"http://[::1]/", true, "http", {}, "[::1]", {}, "/"},
        {"http://host:/", true, "http", {}, "host", "", "/"},
        {"http://ex%61mple.com./", true, "http", {}, "ex%61mple.com.", {}, "/"},
        {"http://", false, "", {}, "", {}, ""},
        {"http://user@:80/", false, "", {}, "", {}, ""},
        {"http:///path", false, "", {}, "", {}, ""},
        {"", false, "", {}, "", {}, ""},
        {"http://\xff\xfe/", true, "http", {}, "\xff\xfe", {}, "/"},
    };
    for (const SplitRow& row : rows) {
        SCOPED_TRACE(row.address);
        const auto parts = split_address(row.address);
        ASSERT_EQ(parts.has_value(), row.split);
        if (!parts) {
            continue;
        }
        EXPECT_EQ(parts->scheme, row.scheme);
        EXPECT_EQ(parts->userinfo, row.userinfo);
        EXPECT_EQ(parts->host, row.host);
        EXPECT_EQ(parts->port, row.port);
        EXPECT_EQ(parts->rest, row.rest);
    }
}

struct IpRow {
    const char* host;
    IpSpelling spelling;
};

TEST(IpSpelling, Table) {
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
    EXPECT_EQ(ip_spelling_name(IpSpelling::ipv4_mapped), "ipv4-mapped");
    EXPECT_EQ(ip_spelling_name(IpSpelling::decimal), "decimal");
}

}  // namespace
}  // namespace brevora
