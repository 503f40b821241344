/*
 * Tests read_web_address against a shared conformance data file and a local table. The conformance
 * test keeps only rows whose input or base is an http or https address, compares each part as the
 * data names it, and checks that every fully read href reads back as itself. An address whose
 * read_in_full is false has only its scheme set. The table covers non-UTF-8 bytes, request_address
 * dropping the fragment, and port and IPv4 bounds. The last test checks how an IP host was
 * spelled.
 */
#include "text/web_address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/charset/ascii.h"

namespace brevora {
namespace {

// BREVORA_URL_DATA is the path given at build time. The whole file is read into one string and
// parsed as a JSON array, and nlohmann::json::parse throws if that text is not valid JSON.
nlohmann::json conformance_cases() {
    std::ifstream file(BREVORA_URL_DATA);
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str());
}

// The prefix check ignores ASCII case, so "HTTP:" and "Https:" count as web addresses too.
bool is_http_text(std::string_view text) {
    return starts_with_ignoring_ascii_case(text, "http:") ||
           starts_with_ignoring_ascii_case(text, "https:");
}

// What the data calls each part, from what the reader gives.
struct Shown {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

// The data shows protocol with its colon, host with ":port" only when a port is kept, and search
// and hash with their mark only when the part is non-empty. So an empty "?" or "#" shows as "".
Shown shown(const WebAddress& address) {
    return Shown{
        .href = address.href,
        .protocol = address.scheme + ":",
        .username = address.username,
        .password = address.password,
        .host = address.port.empty() ? address.host : address.host + ":" + address.port,
        .hostname = address.host,
        .port = address.port,
        .pathname = address.path,
        .search = address.query && !address.query->empty() ? "?" + *address.query : "",
        .hash = address.fragment && !address.fragment->empty() ? "#" + *address.fragment : "",
    };
}

// Every case of the shared data whose input is an http or https address, and every case
// read against an http or https base: each part as browsers give it, or a failure.
TEST(WebAddress, ConformanceData) {
    // Counts the rows actually checked, so an empty or missing data file cannot pass unnoticed.
    int read = 0;
    for (const nlohmann::json& row : conformance_cases()) {
        // Rows that are not objects, such as plain strings, carry no case and are skipped.
        if (!row.is_object()) {
            continue;
        }
        const std::string input = row["input"];
        // A base that is null or absent becomes empty text, which means there is no base.
        const std::string base_text = row["base"].is_string() ? row["base"] : "";
        if (!is_http_text(input) && !is_http_text(base_text)) {
            continue;
        }
        SCOPED_TRACE("input: " + input + "  base: " + base_text);
        ++read;
        std::optional<WebAddress> base;
        if (!base_text.empty()) {
            base = read_web_address(base_text);
            // Every base in the kept rows must read in full; otherwise the test stops here.
            ASSERT_TRUE(base && base->read_in_full);
        }
        const auto address = read_web_address(input, base ? &*base : nullptr);
        // A failure row passes if nothing was read or if only a partial address came back.
        if (row.value("failure", false)) {
            EXPECT_FALSE(address && address->read_in_full);
            continue;
        }
        EXPECT_TRUE(address);
        if (!address) {
            continue;
        }
        const std::string protocol = row["protocol"];
        EXPECT_EQ(address->scheme + ":", protocol);
        if (!address->read_in_full) {
            // Schemes other than the web's are only named, to be refused.
            continue;
        }
        // Reading the href again must give the same href, which shows the output is already in its
        // final form.
        const auto again = read_web_address(address->href);
        EXPECT_TRUE(again && again->href == address->href) << "the href reads back as itself";
        const Shown parts = shown(*address);
        EXPECT_EQ(parts.href, row["href"]);
        EXPECT_EQ(parts.username, row["username"]);
        EXPECT_EQ(parts.password, row["password"]);
        EXPECT_EQ(parts.host, row["host"]);
        EXPECT_EQ(parts.hostname, row["hostname"]);
        EXPECT_EQ(parts.port, row["port"]);
        EXPECT_EQ(parts.pathname, row["pathname"]);
        EXPECT_EQ(parts.search, row["search"]);
        EXPECT_EQ(parts.hash, row["hash"]);
    }
    // At least 480 rows must have been checked, so a cut-down data file fails.
    EXPECT_GE(read, 480);
}

// base is empty for a row without one.
struct Row {
    std::string input;
    std::string base;
    std::optional<std::string> href;  // none: no address
    std::string request = {};         // the href without its fragment, when it has one
};

TEST(WebAddress, Table) {
    // Leading zeros and the default port 80 are dropped, so "0080" and the long zero-padded port
    // both vanish from the href. 4294967295 is the largest single-number IPv4 host, and one more
    // is refused. A host given as a single number or in hex becomes dotted decimal.
    const std::vector<Row> rows = {
        // Bytes that are no UTF-8 are kept as they are, never read as another charset.
        {.input = "http://example.cn/\xD6\xD0\xCE\xC4?q=\xD6\xD0",
         .base = "",
         .href = "http://example.cn/%D6%D0%CE%C4?q=%D6%D0"},
        {.input = "/a\xff", .base = "http://h/", .href = "http://h/a%FF"},
        {.input = "http://\xD6\xD0.cn/", .base = "", .href = {}},  // a host must be UTF-8
        {.input = "http://b\xC3\xBC"
                  "cher.example/",
         .base = "",
         .href = "http://xn--bcher-kva.example/"},
        {.input = "http://google.com\\@127.0.0.1/",
         .base = "",
         .href = "http://google.com/@127.0.0.1/"},
        {.input = "  http://H/./a/../b#f \n",
         .base = "",
         .href = "http://h/b#f",
         .request = "http://h/b"},
        {.input = "//other/x", .base = "https://h/p", .href = "https://other/x"},
        {.input = "javascript:alert(1)", .base = "http://h/", .href = "javascript:alert(1)"},
        {.input = "FTP://h/", .base = "", .href = "ftp://h/"},
        {.input = "http://0x7f.1/", .base = "", .href = "http://127.0.0.1/"},
        {.input = "http://[0:0::1]:0080/", .base = "", .href = "http://[::1]/"},
        {.input = "x", .base = "", .href = {}},
        {.input = "http://h:65536/", .base = "", .href = {}},
        {.input = "http://h:65535/", .base = "", .href = "http://h:65535/"},
        // Ports and IPv4 parts far beyond their bounds are refused, never wrapped.
        {.input = "http://h:00000000000000000000080/", .base = "", .href = "http://h/"},
        {.input = "http://4294967295/", .base = "", .href = "http://255.255.255.255/"},
        {.input = "http://4294967296/", .base = "", .href = {}},
        {.input = "http://99999999999999999999999/", .base = "", .href = {}},
    };
    // The base, when there is one, is read without checking; each row here uses one that reads.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        std::optional<WebAddress> base;
        if (!row.base.empty()) {
            base = read_web_address(row.base);
        }
        const auto address = read_web_address(row.input, base ? &*base : nullptr);
        // Presence must agree first, so that *row.href is only read when an address is expected.
        ASSERT_EQ(address.has_value(), row.href.has_value());
        if (address) {
            EXPECT_EQ(address->href, *row.href);
            // Rows without a request value expect the request address to equal the href.
            EXPECT_EQ(address->request_address(), row.request.empty() ? *row.href : row.request);
        }
    }
}

// Each read here dereferences the result directly, so each of these inputs must produce an
// address.
TEST(WebAddress, IpSpellingKept) {
    EXPECT_EQ(read_web_address("http://0x7f.1/")->ip_spelling, IpSpelling::hex);
    EXPECT_EQ(read_web_address("http://2130706433/")->ip_spelling, IpSpelling::decimal);
    EXPECT_EQ(read_web_address("http://[::ffff:1.2.3.4]/")->ip_spelling, IpSpelling::ipv4_mapped);
    EXPECT_EQ(read_web_address("http://a.example/")->ip_spelling, IpSpelling::none);
    // A percent-escaped byte in the host is decoded, and the flag records that the host was
    // written that way.
    EXPECT_TRUE(read_web_address("http://%61.example/")->host_percent_encoded);
}

}  // namespace
}  // namespace brevora
