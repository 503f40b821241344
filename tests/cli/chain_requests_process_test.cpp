// The real brevora-cli on whole chains and requests of the user's own: --chain and
// --status lines, partial chains in JSON, -A and -H on every hop, the proxy from the
// environment and --noproxy.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

Handler redirect(std::string location, std::string status = "302 Found") {
    return TestServer::reply(std::move(status), "Location: " + location + "\r\n");
}

// An address nothing listens on.
std::string refused_url() {
    const std::uint16_t port = TestServer().port();
    return "http://127.0.0.1:" + std::to_string(port) + "/gone";
}

class ChainProcessTest : public testing::Test {
protected:
    ChainProcessTest() {
        server.route("/a", redirect("/b", "301 Moved Permanently"));
        server.route("/b", TestServer::reply("200 OK", "Refresh: 0;url=/c\r\n"));
        server.route("/c", TestServer::reply("200 OK", "Content-Type: text/html\r\n", "end"));
        server.route("/missing", TestServer::reply("404 Not Found"));
        server.route("/to-missing", redirect("/missing"));
        server.route("/l1", redirect("/l2"));
        server.route("/l2", redirect("/l1"));
        server.route("/to-refused", redirect("/r2"));
        server.route("/r2", redirect(refused));
    }

    std::string url(std::string_view path) const { return server.url(path); }

    TestServer server;
    const std::string refused = refused_url();
};

// --chain: the input, every later address, the result last; a failed chain ends with an
// empty field. --status adds the final status after them.
TEST_F(ChainProcessTest, ChainAndStatusLines) {
    const std::string a = url("/a");
    const std::string b = url("/b");
    const std::string c = url("/c");
    const std::string failed = url("/to-refused");
    struct Row {
        std::vector<std::string> options;
        std::vector<std::string> inputs;
        std::string out;
    };
    const Row rows[] = {
        {{"-L", "--chain"}, {a}, a + "\t" + b + "\t" + c + "\n"},
        {{"-L", "--chain", "--tsv"}, {a}, a + "\t" + b + "\t" + c + "\n"},
        {{"-L", "--chain", "--status"}, {a}, a + "\t" + b + "\t" + c + "\t200\n"},
        // The input as given, before http:// is added to it.
        {{"-L", "--chain"}, {a.substr(7)}, a.substr(7) + "\t" + b + "\t" + c + "\n"},
        {{"-L", "--chain"}, {failed}, failed + "\t" + url("/r2") + "\t" + refused + "\t\n"},
        // No response came: the status field is empty.
        {{"-L", "--chain", "--status"},
         {failed},
         failed + "\t" + url("/r2") + "\t" + refused + "\t\t\n"},
        {{"-L", "--chain", "--status"},
         {url("/to-missing")},
         url("/to-missing") + "\t" + url("/missing") + "\t404\n"},
        {{"--status"}, {a, failed}, b + "\t301\n" + url("/r2") + "\t302\n"},
        {{"-L", "--status"}, {a, refused}, c + "\t200\n\t\n"},
        {{"-L", "--status", "--tsv"},
         {a, url("/l1")},
         a + "\t" + c + "\t200\n" + url("/l1") + "\t\t302\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments{"resolve"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.insert(arguments.end(), row.inputs.begin(), row.inputs.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.out, row.out);
    }
}

// The input field echoes untrusted input: its controls show escaped, so that a tab cannot
// add a field. The address is read as browsers read it (the tab dropped, the trailing ESC
// trimmed) and followed. (An address a server names holding one ends the chain:
// it is no address.)
TEST_F(ChainProcessTest, ChainFieldsAreEscaped) {
    const CliRun run = run_cli({"resolve", "-L", "--chain", url("/a\t\x1b")});
    EXPECT_EQ(run.out, server.url("/a") + "\\x09\\x1b\t" + url("/b") + "\t" + url("/c") + "\n");
    EXPECT_EQ(server.requests().front().target, "/a");
}

// A chain that fails keeps what it learnt: the hops so far, the last address reached and a
// reason that names the hop.
TEST_F(ChainProcessTest, PartialChainsInJson) {
    struct Row {
        std::string input;
        std::vector<std::string> options;
        std::string error;
        std::vector<std::string> hops;
        std::vector<int> statuses;  // 0: null
    };
    const Row rows[] = {
        {.input = url("/to-refused"),
         .options = {},
         .error = "at hop 3 (" + refused + "): could not connect",
         .hops = {url("/to-refused"), url("/r2"), refused},
         .statuses = {302, 302, 0}},
        {.input = url("/l1"),
         .options = {},
         .error = "at hop 2 (" + url("/l2") + "): redirect loop",
         .hops = {url("/l1"), url("/l2")},
         .statuses = {302, 302}},
        {.input = url("/a"),
         .options = {"--max-hops", "1"},
         .error = "at hop 2 (" + url("/b") + "): too many redirects",
         .hops = {url("/a"), url("/b")},
         .statuses = {301, 200}},
        {.input = url("/to-missing"),
         .options = {"--fail"},
         .error = "at hop 2 (" + url("/missing") + "): HTTP 404",
         .hops = {url("/to-missing"), url("/missing")},
         .statuses = {302, 404}},
        {.input = refused,
         .options = {},
         .error = "could not connect",
         .hops = {refused},
         .statuses = {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        std::vector<std::string> arguments{"resolve", "-L", "--json"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back(row.input);
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.status, 1);
        const auto record = nlohmann::json::parse(run.out);
        EXPECT_TRUE(record["result"].is_null());
        EXPECT_EQ(record["error"], row.error);
        EXPECT_EQ(record["last"], row.hops.back());
        ASSERT_EQ(record["hops"].size(), row.hops.size());
        for (std::size_t i = 0; i < row.hops.size(); ++i) {
            EXPECT_EQ(record["hops"][i]["url"], row.hops[i]);
            if (row.statuses[i] == 0) {
                EXPECT_TRUE(record["hops"][i]["status"].is_null());
            } else {
                EXPECT_EQ(record["hops"][i]["status"], row.statuses[i]);
            }
        }
        EXPECT_EQ(run.err, "brevora-cli: " + row.input + ": " + row.error + "\n");
    }
}

// -A and -H go with every hop, after the default lines; "Name:" removes a default line.
TEST_F(ChainProcessTest, OwnHeadersOnEveryHop) {
    const CliRun plain = run_cli({"resolve", "-L", "-j", "1", url("/a")});
    ASSERT_EQ(plain.status, 0);
    const std::vector<Request> before = server.requests();
    ASSERT_EQ(before.size(), 3U);
    server.clear_requests();

    const CliRun run = run_cli({"resolve", "-L", "-A", "probe/1.0", "-H", "X-Trace:  t 1 ", "-H",
                                "Accept-Language:", "-H", "x-trace: t2", url("/a")});
    EXPECT_EQ(run.out, url("/c") + "\n");
    const std::vector<Request> seen = server.requests();
    ASSERT_EQ(seen.size(), 3U);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].target);
        // The default lines as before, the user agent in place of the default one, the
        // removed one gone, the user's own lines after them.
        std::string expected = before[i].raw;
        const std::size_t language = expected.find("Accept-Language: zh-cn\r\n");
        ASSERT_NE(language, std::string::npos);
        expected.erase(language, std::string_view("Accept-Language: zh-cn\r\n").size());
        const std::string agent = *before[i].header("User-Agent");
        expected.replace(expected.find(agent), agent.size(), "probe/1.0");
        expected.insert(expected.size() - 2, "X-Trace: t 1\r\nx-trace: t2\r\n");
        EXPECT_EQ(seen[i].raw, expected);
    }

    // An empty user agent removes the line; a -H of that name wins over -A.
    server.clear_requests();
    run_cli({"resolve", "-A", "", url("/a")});
    ASSERT_TRUE(server.last_request());
    EXPECT_FALSE(server.last_request()->header("User-Agent"));
    run_cli({"resolve", "-A", "a/1", "-H", "User-Agent: h/2", url("/a")});
    EXPECT_EQ(server.last_request()->header("User-Agent"), "h/2");
}

// A proxy that answers for every host: it sees the absolute targets, and sends t.invalid/a
// on to t.invalid/b.
class ProxyProcessTest : public testing::Test {
protected:
    ProxyProcessTest() {
        proxy.route("*", [](const Request& request, Connection& connection) {
            if (request.target == "http://t.invalid/a") {
                connection.respond("302 Found", "Location: /b\r\n");
            } else {
                connection.respond("200 OK");
            }
        });
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> seen;
        for (const Request& request : proxy.requests()) {
            seen.push_back(request.target);
        }
        return seen;
    }

    TestServer proxy;
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
};

TEST_F(ProxyProcessTest, TheEnvironmentsProxyAsCurlReadsIt) {
    const std::string closed = refused_url();
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> environment;
        bool proxied;
    };
    const Row rows[] = {
        {.name = "http_proxy",
         .options = {},
         .environment = {{"http_proxy", address}},
         .proxied = true},
        {.name = "all_proxy",
         .options = {},
         .environment = {{"all_proxy", address}},
         .proxied = true},
        {.name = "ALL_PROXY",
         .options = {},
         .environment = {{"ALL_PROXY", address}},
         .proxied = true},
        // As curl: the upper-case form a CGI server fills from a request is not read.
        {.name = "HTTP_PROXY",
         .options = {},
         .environment = {{"HTTP_PROXY", address}},
         .proxied = false},
        {.name = "no_proxy",
         .options = {},
         .environment = {{"http_proxy", address}, {"no_proxy", "t.invalid"}},
         .proxied = false},
        {.name = "NO_PROXY",
         .options = {},
         .environment = {{"http_proxy", address}, {"NO_PROXY", ".invalid"}},
         .proxied = false},
        {.name = "--noproxy",
         .options = {"--noproxy", "t.invalid"},
         .environment = {{"http_proxy", address}},
         .proxied = false},
        {.name = "--noproxy *",
         .options = {"--noproxy", "*"},
         .environment = {{"http_proxy", address}},
         .proxied = false},
        {.name = "--noproxy in place of no_proxy",
         .options = {"--noproxy", ""},
         .environment = {{"http_proxy", address}, {"no_proxy", "t.invalid"}},
         .proxied = true},
        {.name = "--proxy over the environment",
         .options = {"--proxy", address},
         .environment = {{"http_proxy", closed}, {"all_proxy", closed}},
         .proxied = true},
        {.name = "--proxy and --noproxy",
         .options = {"--proxy", address, "--noproxy", "t.invalid"},
         .environment = {},
         .proxied = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        proxy.clear_requests();
        std::vector<std::string> arguments{"resolve", "-L", "--json"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back("http://t.invalid/a");
        const CliRun run = run_cli(arguments, {}, row.environment);
        const auto record = nlohmann::json::parse(run.out);
        if (row.proxied) {
            EXPECT_EQ(record["result"], "http://t.invalid/b") << run.out;
            EXPECT_EQ(targets(),
                      (std::vector<std::string>{"http://t.invalid/a", "http://t.invalid/b"}));
        } else {
            // Direct: the name resolves nowhere.
            EXPECT_EQ(record["error"], "could not resolve host") << run.out;
            EXPECT_TRUE(targets().empty());
        }
    }
}

// https addresses go through https_proxy (or HTTPS_PROXY) in a CONNECT tunnel; the
// certificate is still the server's own, checked against the host name asked.
TEST(ProxyTunnelProcessTest, HttpsThroughTheEnvironmentsProxy) {
    TestServer tls{TestCa::shared().server_for_hosts({"t.invalid"})};
    tls.route("/x", redirect("/y"));
    TestServer proxy;
    proxy.route("*", [&tls](const Request& request, Connection& connection) {
        if (request.method == "CONNECT") {
            connection.tunnel(tls.port());
        } else {
            connection.respond("400 Bad Request");
        }
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy"}) {
        SCOPED_TRACE(variable);
        proxy.clear_requests();
        const CliRun run =
            run_cli({"resolve", "--cacert", TestCa::shared().ca_file(), "https://t.invalid/x"}, {},
                    {{variable, address}});
        EXPECT_EQ(run.out, "https://t.invalid/y\n") << run.err;
        ASSERT_TRUE(proxy.last_request());
        EXPECT_EQ(proxy.last_request()->target, "t.invalid:443");
    }
    proxy.clear_requests();
    const CliRun direct =
        run_cli({"resolve", "--cacert", TestCa::shared().ca_file(), "https://t.invalid/x"}, {},
                {{"https_proxy", address}, {"no_proxy", "invalid"}});
    EXPECT_EQ(direct.err, "brevora-cli: https://t.invalid/x: could not resolve host\n");
    EXPECT_FALSE(proxy.last_request());
}

// A proxy from the environment that refuses is named as --proxy names it; a host that
// no_proxy sends direct is not.
TEST(ProxyTunnelProcessTest, AnEnvironmentsProxyThatRefusesIsNamed) {
    std::string refusing;
    {
        const TestServer gone;
        refusing = "http://127.0.0.1:" + std::to_string(gone.port());
    }
    TestServer server;
    server.route("/x", redirect("/y"));
    for (const char* variable : {"http_proxy", "all_proxy"}) {
        SCOPED_TRACE(variable);
        const CliRun run = run_cli({"resolve", server.url("/x")}, {}, {{variable, refusing}});
        EXPECT_EQ(run.err, "brevora-cli: " + server.url("/x") + ": could not connect to proxy\n");
        EXPECT_EQ(run.status, 1);
    }
    const CliRun by_option = run_cli({"resolve", "--proxy", refusing, server.url("/x")});
    EXPECT_EQ(by_option.err, "brevora-cli: " + server.url("/x") + ": could not connect to proxy\n");
    const CliRun direct = run_cli({"resolve", server.url("/x")}, {},
                                  {{"http_proxy", refusing}, {"no_proxy", "127.0.0.1"}});
    EXPECT_EQ(direct.out, server.url("/y") + "\n") << direct.err;
    const CliRun refused = run_cli({"resolve", refusing + "/x"}, {},
                                   {{"http_proxy", refusing}, {"no_proxy", "127.0.0.1"}});
    EXPECT_EQ(refused.err, "brevora-cli: " + refusing + "/x: could not connect\n");
}

TEST(ChainUsageTest, CombinationsThatMakeNoSenseAndBadLines) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{"--chain"},
         "--chain needs -L: without it the chain is the input and its Location (--tsv)"},
        {{"-L", "--chain", "--json"},
         "--chain cannot be used with --json: a JSON record holds every hop"},
        {{"--status", "--json"},
         "--status cannot be used with --json: a JSON record holds the status"},
        {{"-H", "X-A"}, "-H: 'X-A' is no 'Name: value' line"},
        {{"-H", "X A: 1"}, "-H: 'X A' is no header name"},
        {{"-H", ": 1"}, "-H: '' is no header name"},
        {{"-H", "X(A): 1"}, "-H: 'X(A)' is no header name"},
        {{"-H", "X-A: 1\r\nX-B: 2"}, "-H: the value of X-A holds a control character"},
        {{"-H", "X-A: 1\nX-B: 2"}, "-H: the value of X-A holds a control character"},
        {{"-H", "X\x1b: 1"}, "-H: 'X\\x1b' is no header name"},
        {{"-A", "a\r\nX-B: 2"}, "-A: the user agent holds a control character"},
        {{"-H"}, "--header needs a value"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments{"resolve"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        if (row.arguments.back() != "-H") {
            arguments.push_back("http://127.0.0.1:1/");
        }
        SCOPED_TRACE(testing::PrintToString(arguments));
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.out, "");
        // Where to read more follows, as after every usage error.
        EXPECT_EQ(run.err, "brevora-cli: " + row.message + "\nsee 'brevora-cli resolve --help'\n");
        EXPECT_EQ(run.status, 2);
    }
}

}  // namespace
}  // namespace brevora::test
