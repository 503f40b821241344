// The real brevora-cli resolving links on local servers: standard output, standard error
// and the exit status, as a script sees them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// Builds a handler that answers with the given status line and a single Location header. The value
// goes out unchanged, so relative, absolute and malformed targets can all be served.
Handler redirect(std::string status, std::string location) {
    return TestServer::reply(std::move(status), "Location: " + location + "\r\n");
}

// A 200 page with an HTML content type and no Location header, so a followed chain stops here
// unless the body itself redirects.
Handler page(std::string body) {
    return TestServer::reply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                             std::move(body));
}

// Each test gets a fresh server with these routes, so the request and connection counts below
// start from zero in every test.
class ResolveProcessTest : public testing::Test {
protected:
    ResolveProcessTest() {
        server.route("/a", redirect("302 Found", "/b"));
        // The refresh is written in upper case, with a quoted relative URL and an escaped
        // ampersand. Followed from /b it must become /c/d?x=1&y=2, with "&amp;" read as "&".
        server.route("/b", page("<html><head><title>x</title><META HTTP-EQUIV=\"Refresh\" "
                                "content=\"0; URL='c/d?x=1&amp;y=2'\"></head></html>"));
        // Resolved against /c/d?x=1&y=2, "../e" gives /e, where the long chain ends.
        server.route("/c/d", redirect("301 Moved Permanently", "../e"));
        server.route("/e", page("<html>the end</html>"));
        // /loop1 and /loop2 point at each other. The client sees the loop at hop 2, when /loop2
        // names an address it has already asked.
        server.route("/loop1", redirect("302 Found", "/loop2"));
        server.route("/loop2", redirect("302 Found", "/loop1"));
        // The target's scheme is refused, so a followed chain fails at this hop.
        server.route("/ftp", redirect("302 Found", "ftp://files.test/x"));
        // There is no Location here, only a Refresh header with a one-second delay. With -L it
        // still leads to /e.
        server.route("/refresh", TestServer::reply("200 OK", "Refresh: 1;url=/e\r\n"));
        // An absolute target holding a space. --raw must print it as sent.
        server.route("/abs", redirect("302 Found", "http://elsewhere.invalid/x y"));
        server.route("/no-location", TestServer::reply("302 Found"));
        // The tests expect nothing to listen on port 1 of the loopback address, so this hop fails
        // with "could not connect".
        server.route("/to-refused", redirect("302 Found", "http://127.0.0.1:1/x"));
        // /missing has no route of its own, so the catch-all below answers it with 404.
        server.route("/to-missing", redirect("302 Found", "/missing"));
        // /chain/1 -> /chain/2 -> ... without end.
        server.route("*", [](const Request& request, Connection& connection) {
            // Any other path, /missing included, gets a 404.
            if (!request.path.starts_with("/chain/")) {
                connection.respond("404 Not Found");
                return;
            }
            // Seven characters are skipped ("/chain/"). For /chain/4, n is 4 and the answer points
            // at /chain/5, so only the hop limit ends such a chain.
            const int n = std::stoi(request.path.substr(7));
            connection.respond("302 Found", "Location: /chain/" + std::to_string(n + 1) + "\r\n");
        });
    }

    // Gives the absolute http address of a path on this test server.
    std::string url(std::string_view path) const { return server.url(path); }

    TestServer server;
};

// A batch keeps its connections: one worker asks every link of a chain and of the input
// over the one connection it opened (the window opens one per request).
TEST_F(ResolveProcessTest, OneWorkerAsksEverythingOverOneConnection) {
    // Seven requests in all: /a, /b, /c/d and /e for the first input; /loop1 and /loop2 for the
    // second (/loop1 is not asked again); /e for the third.
    const CliRun run = run_cli({"resolve", "-j", "1", "-L", url("/a"), url("/loop1"), url("/e")});
    // The other two inputs succeed, yet one failing input makes the whole run exit with 1.
    EXPECT_EQ(run.status, 1);  // the loop
    EXPECT_EQ(server.requests().size(), 7U);
    EXPECT_EQ(server.connections(), 1U);
}

TEST_F(ResolveProcessTest, FirstHopIsTheLocationMadeAbsolute) {
    // Without -L only the first response is read. Its Location "/b" is printed resolved against
    // the input.
    const CliRun run = run_cli({"resolve", url("/a")});
    EXPECT_EQ(run.out, url("/b") + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(ResolveProcessTest, RawPrintsTheLocationAsGiven) {
    // Under --raw neither target is changed: the relative "/b" stays relative and the space stays
    // in the absolute one.
    const CliRun run = run_cli({"resolve", "--raw", url("/a"), url("/abs")});
    EXPECT_EQ(run.out, "/b\nhttp://elsewhere.invalid/x y\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ResolveProcessTest, FollowGoesThroughARelativeLocationAndAMetaRefresh) {
    const CliRun run = run_cli({"resolve", "-L", "--json", url("/a")});
    // Standard error is shown if the run fails, since the JSON alone would not say why.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["input"], url("/a"));
    EXPECT_EQ(record["result"], url("/e"));
    EXPECT_EQ(record["status"], 200);
    EXPECT_TRUE(record["error"].is_null());
    // There are four hops: /a (302), /b (200 carrying the meta refresh), /c/d?x=1&y=2 (301) and /e
    // (200, with nothing further).
    ASSERT_EQ(record["hops"].size(), 4U);
    EXPECT_EQ(record["hops"][0]["url"], url("/a"));
    EXPECT_EQ(record["hops"][0]["status"], 302);
    EXPECT_EQ(record["hops"][0]["location"], "/b");
    // The refresh target is recorded as read from the page, still relative but with "&amp;"
    // already decoded.
    EXPECT_EQ(record["hops"][1]["location"], "c/d?x=1&y=2");
    EXPECT_EQ(record["hops"][2]["url"], url("/c/d?x=1&y=2"));
    EXPECT_EQ(record["hops"][2]["status"], 301);
    EXPECT_EQ(record["hops"][3]["url"], url("/e"));
    // The last hop led nowhere, so its location is null rather than an empty string.
    EXPECT_TRUE(record["hops"][3]["location"].is_null());
}

TEST_F(ResolveProcessTest, FollowReadsARefreshHeader) {
    const CliRun run = run_cli({"resolve", "-L", url("/refresh")});
    EXPECT_EQ(run.out, url("/e") + "\n");
    EXPECT_EQ(run.status, 0);
}

// Each failing chain: empty result line, the reason on standard error, status 1.
TEST_F(ResolveProcessTest, BrokenChainsSayWhy) {
    // Each row's arguments go between "resolve" and the input, in the order the loop below builds
    // them.
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string reason;
    };
    // This is the same unreachable address that /to-refused redirects to. It is used both as an
    // input and as a second hop.
    const std::string refused = "http://127.0.0.1:1/x";
    const Row rows[] = {
        {.name = "loop",
         .arguments = {"-L"},
         .input = url("/loop1"),
         .reason = "at hop 2 (" + url("/loop2") + "): redirect loop"},
        {.name = "too many hops",
         .arguments = {"-L", "--max-hops", "3"},
         .input = url("/chain/1"),
         .reason = "at hop 4 (" + url("/chain/4") + "): too many redirects"},
        {.name = "ftp hop",
         .arguments = {"-L"},
         .input = url("/ftp"),
         .reason = "refused scheme (ftp)"},
        {.name = "200 without -L",
         .arguments = {},
         .input = url("/e"),
         .reason = "no redirect (HTTP 200)"},
        {.name = "404 without -L",
         .arguments = {},
         .input = url("/missing"),
         .reason = "no redirect (HTTP 404)"},
        {.name = "refused port", .arguments = {}, .input = refused, .reason = "could not connect"},
        {.name = "refused port with -L",
         .arguments = {"-L"},
         .input = refused,
         .reason = "could not connect"},
        {.name = "ftp input",
         .arguments = {},
         .input = "ftp://files.test/x",
         .reason = "refused scheme (ftp)"},
        {.name = "unresolvable host",
         .arguments = {},
         .input = "http://no-such-host.invalid/",
         .reason = "could not resolve host"},
        {.name = "refused proxy",
         .arguments = {"--proxy", "127.0.0.1:1"},
         .input = url("/e"),
         .reason = "could not connect to proxy"},
        {.name = "unresolvable proxy",
         .arguments = {"--proxy", "no-such-proxy.invalid:8080"},
         .input = url("/e"),
         .reason = "could not resolve proxy"},
        {.name = "302 without a Location",
         .arguments = {},
         .input = url("/no-location"),
         .reason = "HTTP 302 without a Location"},
        {.name = "refused port at the second hop",
         .arguments = {"-L"},
         .input = url("/to-refused"),
         .reason = "at hop 2 (" + refused + "): could not connect"},
        {.name = "404 at the end of a chain with --fail",
         .arguments = {"-L", "--fail"},
         .input = url("/to-missing"),
         .reason = "at hop 2 (" + url("/missing") + "): HTTP 404"},
        {.name = "404 without -L with --fail",
         .arguments = {"--fail"},
         .input = url("/missing"),
         .reason = "HTTP 404 at " + url("/missing")},
    };
    // The rows run one after another against the same server. SCOPED_TRACE names the row in any
    // failure message.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments{"resolve"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        arguments.push_back(row.input);
        const CliRun run = run_cli(arguments);
        // A failed input still takes its line on standard output, left empty, so output lines stay
        // matched with input lines.
        EXPECT_EQ(run.out, "\n");
        // The message is the program name, the input exactly as given, then the reason. Inside a
        // chain, the reason names the hop number and that hop's address.
        EXPECT_EQ(run.err, "brevora-cli: " + row.input + ": " + row.reason + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

// Blanks around a header value are no part of it: "Location:  http://..." is that address,
// not a path beginning with a space.
TEST_F(ResolveProcessTest, HeaderValuesLoseTheBlanksAroundThem) {
    // There are two spaces before the value and one after. Only once they are trimmed is the value
    // an absolute address rather than a path.
    server.route("/spaced", TestServer::reply("302 Found", "Location:  " + url("/e") + " \r\n"));
    // Tabs around the value are trimmed just as spaces are.
    server.route("/tabbed", TestServer::reply("302 Found", "Location:\t/e\t\r\n"));
    // The same trimming applies to a Refresh header's value.
    server.route("/spaced-refresh", TestServer::reply("200 OK", "Refresh:  0;url=/e \r\n"));
    for (const char* path : {"/spaced", "/tabbed", "/spaced-refresh"}) {
        SCOPED_TRACE(path);
        const CliRun run = run_cli({"resolve", "-L", url(path)});
        EXPECT_EQ(run.out, url("/e") + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    // Trimming also applies without -L, where the first Location is itself the result.
    EXPECT_EQ(run_cli({"resolve", url("/spaced")}).out, url("/e") + "\n");
}

TEST_F(ResolveProcessTest, MaxHopsCountsTheHopsFollowed) {
    // This chain has exactly three redirects: /3/1 to /3/2 to /3/3 to /e.
    server.route("/3/1", redirect("302 Found", "/3/2"));
    server.route("/3/2", redirect("302 Found", "/3/3"));
    server.route("/3/3", redirect("302 Found", "/e"));
    // With three hops allowed, all three are followed and the result is /e. With two, the third
    // redirect is one too many.
    EXPECT_EQ(run_cli({"resolve", "-L", "--max-hops", "3", url("/3/1")}).out, url("/e") + "\n");
    EXPECT_EQ(run_cli({"resolve", "-L", "--max-hops", "2", url("/3/1")}).status, 1);
}

// Option values are decimal: "010" is ten hops, not eight.
TEST_F(ResolveProcessTest, MaxHopsIsReadAsDecimal) {
    // Read as decimal, "010" allows ten hops; read as octal it would allow eight.
    const CliRun run = run_cli({"resolve", "-L", "--max-hops", "010", url("/chain/1")});
    EXPECT_EQ(run.status, 1);
    // There are eleven requests, /chain/1 through /chain/11, because the eleventh response shows a
    // hop beyond the tenth. An octal reading would have stopped after nine.
    EXPECT_EQ(server.requests().size(), 11U);
}

// A dead final page is a result by default (the link does lead there); --fail makes it a
// failure, and the JSON record keeps its status either way.
TEST_F(ResolveProcessTest, FailMakesAnErrorPageAFailure) {
    // Without --fail the 404 page is the result. The run succeeds, and the JSON keeps 404 as the
    // final status.
    const CliRun counted = run_cli({"resolve", "-L", "--json", url("/to-missing")});
    EXPECT_EQ(counted.status, 0);
    const auto kept = nlohmann::json::parse(counted.out);
    EXPECT_EQ(kept["result"], url("/missing"));
    EXPECT_EQ(kept["status"], 404);

    // With --fail the same chain has a null result and an error naming hop 2. Both hops stay in
    // the record, and the status stays 404.
    const CliRun failed = run_cli({"resolve", "-L", "--fail", "--json", url("/to-missing")});
    EXPECT_EQ(failed.status, 1);
    const auto record = nlohmann::json::parse(failed.out);
    EXPECT_TRUE(record["result"].is_null());
    EXPECT_EQ(record["status"], 404);
    EXPECT_EQ(record["error"], "at hop 2 (" + url("/missing") + "): HTTP 404");
    EXPECT_EQ(record["hops"].size(), 2U);
    // A page below 400 stays a result.
    EXPECT_EQ(run_cli({"resolve", "-L", "--fail", url("/a")}).status, 0);
}

TEST_F(ResolveProcessTest, APageThatDoesNotRedirectIsItsOwnResultWhenFollowing) {
    // Contrast this with the "200 without -L" row: with -L, a page that does not redirect ends a
    // chain of zero hops and counts as a success.
    const CliRun run = run_cli({"resolve", "-L", url("/e")});
    EXPECT_EQ(run.out, url("/e") + "\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ResolveProcessTest, ALinkWithoutASchemeIsAskedOverHttp) {
    const std::string bare = url("/a").substr(std::string_view("http://").size());
    // Under --tsv the input column shows the link as given, without the added scheme.
    const CliRun run = run_cli({"resolve", "--tsv", bare});
    EXPECT_EQ(run.out, bare + "\t" + url("/b") + "\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ResolveProcessTest, StandardInputSkipsBlanksAndCommentsAndKeepsOrder) {
    // The input has blanks around a link, an empty line, a comment line, a leading tab and a CRLF
    // ending, and each must be ignored.
    const std::string input =
        "  " + url("/a") + "  \n\n# a comment\n\t" + url("/c/d") + "\r\n" + url("/e") + "\n";
    const CliRun run = run_cli({"resolve", "--tsv", "-q"}, input);
    // /a gives /b, and /c/d gives /e by way of "../e". /e does not redirect, so its result column
    // is empty.
    EXPECT_EQ(run.out, url("/a") + "\t" + url("/b") + "\n" + url("/c/d") + "\t" + url("/e") + "\n" +
                           url("/e") + "\t\n");
    EXPECT_EQ(run.err, "");  // -q: no per-input message
    // The run still exits with 1 for the failed /e line, even though -q kept its message off
    // standard error.
    EXPECT_EQ(run.status, 1);
}

TEST_F(ResolveProcessTest, ARepeatedInputIsRequestedOnce) {
    // The second /a is answered from the first one's outcome, so only /a and /loop1 reach the
    // server.
    const CliRun run = run_cli({"resolve", url("/a"), url("/loop1"), url("/a")});
    EXPECT_EQ(run.out, url("/b") + "\n" + url("/loop2") + "\n" + url("/b") + "\n");
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST_F(ResolveProcessTest, OneSlowLinkHoldsBackOnlyItsOwnPlaceInTheOutput) {
    // This route answers 800 ms late, so the first input finishes well after the twenty behind it.
    server.route("/slow", [](const Request&, Connection& connection) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        connection.respond("302 Found", "Location: /slow-target\r\n");
    });
    std::string input = url("/slow") + "\n";
    std::string expected = url("/slow-target") + "\n";
    // The inputs are /chain/0 through /chain/19. Without -L each yields the next number, e.g.
    // /chain/7 gives /chain/8.
    for (int i = 0; i < 20; ++i) {
        input += url("/chain/" + std::to_string(i)) + "\n";
        expected += url("/chain/" + std::to_string(i + 1)) + "\n";
    }
    // Eight workers finish out of order, yet the output must follow the input's order line by
    // line.
    const CliRun run = run_cli({"resolve", "-j", "8"}, input);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ResolveProcessTest, JsonLinesParseOneRecordPerInput) {
    const CliRun run = run_cli({"resolve", "--json", url("/a"), url("/e"), url("/a")});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3U);
    // A failed record keeps the status it saw (200) beside the error, with a null result.
    const auto failed = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(failed["input"], url("/e"));
    EXPECT_TRUE(failed["result"].is_null());
    EXPECT_EQ(failed["status"], 200);
    EXPECT_EQ(failed["error"], "no redirect (HTTP 200)");
    // The repeated input yields a record identical to the first.
    EXPECT_EQ(nlohmann::json::parse(lines[0]), nlohmann::json::parse(lines[2]));
    EXPECT_EQ(run.status, 1);
}

// --timeout bounds a request: under --timeout 0.3 a server that never answers fails within
// a second or two (0.6 s to connect, 1.2 s in all), far below the defaults' minute.
TEST_F(ResolveProcessTest, AStalledServerTimesOut) {
    // A second server whose handler never answers, so the only way to end is a timeout on the
    // client side.
    TestServer stalled;
    stalled.route("/", [](const Request&, Connection& connection) { connection.stall(); });
    const auto start = std::chrono::steady_clock::now();
    // The responsive input after the stalled one must still be resolved.
    const CliRun run = run_cli({"resolve", "--timeout", "0.3", stalled.url("/"), url("/a")});
    // Ten seconds is far above the expected one or two, and far below the minute the default
    // timeouts would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The stalled input's line is empty, and the next input's result follows on the next line.
    EXPECT_EQ(run.out, "\n" + url("/b") + "\n");
    EXPECT_EQ(run.err, "brevora-cli: " + stalled.url("/") + ": timed out (no data for 0.3 s)\n");
    EXPECT_EQ(run.status, 1);
}

class ResolveTlsProcessTest : public testing::Test {
protected:
    ResolveTlsProcessTest() { server.route("/a", redirect("302 Found", "/b")); }
    // A TLS server whose certificate is issued by the shared test CA, which is not among the
    // system's trusted authorities.
    TestServer server{TestCa::shared().server()};
};

TEST_F(ResolveTlsProcessTest, CertificatesAreVerifiedUnlessInsecure) {
    const std::string link = server.url("/a");
    // Passing the CA file through --cacert makes the chain verify.
    const CliRun trusted = run_cli({"resolve", "--cacert", TestCa::shared().ca_file(), link});
    EXPECT_EQ(trusted.out, server.url("/b") + "\n");
    EXPECT_EQ(trusted.status, 0);

    // Without --cacert the same link fails verification.
    const CliRun untrusted = run_cli({"resolve", link});
    EXPECT_EQ(untrusted.err, "brevora-cli: " + link + ": certificate not trusted\n");
    EXPECT_EQ(untrusted.status, 1);

    // -k skips verification, so the link resolves with no CA file.
    const CliRun insecure = run_cli({"resolve", "-k", link});
    EXPECT_EQ(insecure.out, server.url("/b") + "\n");
    EXPECT_EQ(insecure.status, 0);
}

}  // namespace
}  // namespace brevora::test
