// The real brevora-cli reading addresses as browsers do: every http and https case of the
// shared URL data in one run through a proxy that sees what is asked, and the Location of
// a hop as the next request asks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"
#include "text/web_address.h"

namespace brevora::test {
namespace {

bool starts_with_web_scheme(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text.starts_with("http:") || text.starts_with("https:");
}

// What a proxy is asked for an http address: the href without fragment and userinfo. For
// https it is asked to CONNECT to the host and port.
std::string asked_of(const std::string& href) {
    std::string asked = href.substr(0, href.find('#'));
    const std::size_t authority = asked.find("//") + 2;
    const std::size_t path = asked.find('/', authority);
    const std::size_t at = asked.rfind('@', path);
    if (at != std::string::npos && at >= authority) {
        asked.erase(authority, at + 1 - authority);
    }
    // libcurl 7.88 drops an empty query: "http://h/p?" goes on the wire as "http://h/p".
    if (asked.ends_with('?')) {
        asked.pop_back();
    }
    if (asked.starts_with("https:")) {
        std::string host_port = asked.substr(8, asked.find('/', 8) - 8);
        const bool has_port = host_port.starts_with('[') ? host_port.find("]:") != std::string::npos
                                                         : host_port.find(':') != std::string::npos;
        if (!has_port) {
            host_port += ":443";
        }
        return "CONNECT " + host_port;
    }
    return asked;
}

// Addresses browsers would ask that libcurl (7.88) refuses to ask, so the run fails them
// as "invalid address" having asked nothing: port 0, and a host holding characters outside
// those of host names (which no DNS name has either).
bool refused_by_libcurl(const std::string& href) {
    return href.starts_with("http://f:0/") || href.starts_with("http://!\"$&'()*+,-.;=_`{}~/");
}

struct Case {
    std::string input;
    bool failure = false;
    std::string href;
};

std::vector<Case> web_cases() {
    std::ifstream file(BREVORA_URL_DATA);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Case> cases;
    for (const nlohmann::json& row : nlohmann::json::parse(text.str())) {
        if (!row.is_object() || !starts_with_web_scheme(row["input"])) {
            continue;
        }
        Case one{row["input"], row.value("failure", false), {}};
        if (!row["base"].is_null()) {
            // An input on the command line has no base: it is read alone, as the reader
            // (whose own test reads every case against its base) reads it so.
            const auto alone = read_web_address(one.input);
            one.failure = !alone;
            one.href = alone ? alone->href : "";
        } else if (!one.failure) {
            one.href = row["href"];
        }
        cases.push_back(std::move(one));
    }
    return cases;
}

// A proxy that answers every request 200 and every CONNECT 502, keeping what it was asked.
class ProxyServer {
public:
    ProxyServer() {
        server.route("*", [](const Request& request, Connection& connection) {
            if (request.method == "CONNECT") {
                connection.respond("502 Bad Gateway");
            } else {
                connection.respond("200 OK", "Content-Type: text/plain\r\n", "ok");
            }
        });
    }
    std::vector<std::string> asked() const {
        std::vector<std::string> all;
        for (const Request& request : server.requests()) {
            all.push_back(request.method == "CONNECT" ? "CONNECT " + request.target
                                                      : request.target);
        }
        return all;
    }
    TestServer server;
};

// Every http and https case of the data, in one run: an address is asked exactly as its
// href reads (its fragment never sent), a failure asks nothing and fails as "invalid
// address", and what is printed is the href.
TEST(AddressReadingProcess, ConformanceDataAtTheProxy) {
    const std::vector<Case> cases = web_cases();
    ASSERT_GE(cases.size(), 380U);
    ProxyServer proxy;
    std::vector<std::string> arguments = {
        "resolve",
        "-L",
        "--json",
        "-j",
        "1",
        "--proxy",
        proxy.server.host() + ":" + std::to_string(proxy.server.port())};
    // A NUL cannot stand in an argument: those inputs come as lines of standard input, read
    // where "-" stands, last.
    std::string lines;
    std::vector<const Case*> order;
    for (const Case& one : cases) {
        if (one.input.find('\0') == std::string::npos) {
            arguments.push_back(one.input);
            order.push_back(&one);
        }
    }
    for (const Case& one : cases) {
        if (one.input.find('\0') != std::string::npos) {
            lines += one.input + "\n";
            order.push_back(&one);
        }
    }
    arguments.push_back("-");
    const CliRun run = run_cli(arguments, lines);
    const std::vector<std::string> records = lines_of(run.out);
    ASSERT_EQ(records.size(), order.size()) << run.err;

    std::vector<std::string> expected_asks;
    std::set<std::string> asked_before;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Case& one = *order[i];
        SCOPED_TRACE("input: " + one.input);
        const auto record = nlohmann::json::parse(records[i]);
        if (one.failure) {
            EXPECT_EQ(record["error"], "invalid address");
            EXPECT_TRUE(record["hops"].empty());
            continue;
        }
        ASSERT_FALSE(record["hops"].empty()) << record.dump();
        EXPECT_EQ(record["hops"][0]["url"], one.href);
        if (refused_by_libcurl(one.href)) {
            EXPECT_EQ(record["error"], "invalid address");
            continue;
        }
        if (one.href.starts_with("http:")) {
            EXPECT_EQ(record["result"], one.href) << record.dump();
        }
        // A repeated address is asked once.
        if (asked_before.insert(one.href).second) {
            expected_asks.push_back(asked_of(one.href));
        }
    }
    const std::vector<std::string> asked = proxy.asked();
    for (std::size_t i = 0; i < std::max(asked.size(), expected_asks.size()); ++i) {
        SCOPED_TRACE("ask " + std::to_string(i));
        ASSERT_LT(i, asked.size());
        ASSERT_LT(i, expected_asks.size());
        EXPECT_EQ(asked[i], expected_asks[i]);
    }
}

}  // namespace
}  // namespace brevora::test

namespace brevora::test {
namespace {

// What check calls the host is the host a request goes to; its site is the registrable
// domain, an IP address its own.
TEST(AddressReadingProcess, CheckJsonGivesTheAddressAsAsked) {
    struct Row {
        std::string input;
        nlohmann::json href, host, site;
        std::vector<std::string> flags;
    };
    const std::vector<Row> rows = {
        {.input = "http://google.com\\@127.0.0.1/",
         .href = "http://google.com/@127.0.0.1/",
         .host = "google.com",
         .site = "google.com",
         .flags = {}},
        {.input = "http://127.0.0.1\\@google.com/",
         .href = "http://127.0.0.1/@google.com/",
         .host = "127.0.0.1",
         .site = "127.0.0.1",
         .flags = {"ip-host"}},
        {.input = "HTTP://WWW.Example.CO.UK/./a/../b#f",
         .href = "http://www.example.co.uk/b#f",
         .host = "www.example.co.uk",
         .site = "example.co.uk",
         .flags = {}},
        {.input = "https://b\xC3\xBC"
                  "cher.example:443/",
         .href = "https://xn--bcher-kva.example/",
         .host = "xn--bcher-kva.example",
         .site = "xn--bcher-kva.example",
         .flags = {"idn"}},
        {.input = "http://0x7f.1/",
         .href = "http://127.0.0.1/",
         .host = "127.0.0.1",
         .site = "127.0.0.1",
         .flags = {"ip-host"}},
        {.input = "http://a b/", .href = nullptr, .host = nullptr, .site = nullptr, .flags = {}},
    };
    std::vector<std::string> arguments = {"check", "--json"};
    for (const Row& row : rows) {
        arguments.push_back(row.input);
    }
    const CliRun run = run_cli(arguments);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), rows.size()) << run.err;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].input);
        const auto record = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(record["href"], rows[i].href);
        EXPECT_EQ(record["host"], rows[i].host);
        EXPECT_EQ(record["site"], rows[i].site);
        EXPECT_EQ(record["flags"], rows[i].flags);
        EXPECT_EQ(record["error"],
                  rows[i].href.is_null() ? nlohmann::json("invalid address") : nlohmann::json());
    }
}

// A Location read against the hop that gave it: what the next request asks (seen at a
// proxy, so that any host can be named) and what is printed.
TEST(AddressReadingProcess, TheLocationAsTheNextHopAsksIt) {
    struct Row {
        std::string location;
        std::string asked;    // the next request's target at the proxy
        std::string printed;  // resolve -L's result
    };
    const std::vector<Row> rows = {
        {"/next#frag", "http://start.test/next", "http://start.test/next#frag"},
        {"/\\other.test/x", "http://other.test/x", "http://other.test/x"},
        {"http://B\xC3\xBC"
         "cher.example/./a/../p?q=\xC3\xA9",
         "http://xn--bcher-kva.example/p?q=%C3%A9", "http://xn--bcher-kva.example/p?q=%C3%A9"},
        // GBK bytes stay the bytes the server named.
        {"/\xD6\xD0\xCE\xC4?w=\xD6\xD0", "http://start.test/%D6%D0%CE%C4?w=%D6%D0",
         "http://start.test/%D6%D0%CE%C4?w=%D6%D0"},
        {"/a\xFF\xFE", "http://start.test/a%FF%FE", "http://start.test/a%FF%FE"},
        // GBK lead bytes from 0x81 are no C1 controls.
        {"/\x81\x40\x9B\x41", "http://start.test/%81@%9BA", "http://start.test/%81@%9BA"},
        {"//start.test:80/../b c", "http://start.test/b%20c", "http://start.test/b%20c"},
    };
    ProxyServer proxy;
    std::size_t n = 0;
    for (const Row& row : rows) {
        const std::string from = "/from" + std::to_string(n++);
        proxy.server.route("http://start.test" + from,
                           TestServer::reply("302 Found", "Location: " + row.location + "\r\n"));
    }
    std::vector<std::string> arguments = {
        "resolve", "-L",      "-j",
        "1",       "--proxy", proxy.server.host() + ":" + std::to_string(proxy.server.port())};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        arguments.push_back("http://start.test/from" + std::to_string(i));
    }
    const CliRun run = run_cli(arguments);
    const std::vector<std::string> printed = lines_of(run.out);
    const std::vector<std::string> asked = proxy.asked();
    ASSERT_EQ(printed.size(), rows.size()) << run.err;
    ASSERT_EQ(asked.size(), rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].location);
        EXPECT_EQ(asked[2 * i + 1], rows[i].asked);
        EXPECT_EQ(printed[i], rows[i].printed);
    }

    // --raw alone prints the Location as the server gave it, its bytes that are no UTF-8
    // shown escaped.
    const CliRun raw = run_cli({"resolve", "--raw", "--proxy",
                                proxy.server.host() + ":" + std::to_string(proxy.server.port()),
                                "http://start.test/from3"});
    EXPECT_EQ(raw.out, "/\\xd6\\xd0\\xce\\xc4?w=\\xd6\\xd0\n");
}

}  // namespace
}  // namespace brevora::test
