// The real brevora-cli reading pages on a local server: script relocations and --no-script,
// canonical addresses and --canonical, and --extract over free text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// Answers every request with 200 and an HTML body, so the CLI reads the page itself for a next
// address or a canonical one.
Handler page(std::string body) {
    return TestServer::reply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                             std::move(body));
}

// Puts the code in a text/javascript script in the head, with plain body text, so any hop from
// this page can only come from the script.
Handler script_page(std::string code) {
    return page("<html><head><script type=\"text/javascript\">\n" + code +
                "\n</script></head><body>Redirecting...</body></html>");
}

class PageReadersProcessTest : public testing::Test {
protected:
    // Routes shared by every test here; /moved and /to-canonical redirect by header, so a chain
    // ends on a page whose markup is then read.
    PageReadersProcessTest() {
        server.route("/end", page("<html>the end</html>"));
        server.route("/moved", TestServer::reply("302 Found", "Location: /end\r\n"));
        // /two names two possible targets, /js a javascript: address and /data a data: address;
        // the test below expects each of them to make no hop.
        server.route("/two", script_page("if (a) location = '/end'; else location = '/other';"));
        server.route("/js", script_page("window.location.href = 'javascript:go()';"));
        server.route("/data", script_page("location.replace(\"data:text/html,hi\");"));
        // The href holds &amp;, so the reported canonical shows the reference undone to a plain &.
        server.route("/canonical",
                     page("<html><head><link rel=\"canonical\" href=\"/c/real?a=1&amp;b=2\">"
                          "</head></html>"));
        // There is no link rel=canonical here, only og:url, yet --canonical still takes this
        // address as the result.
        server.route("/og", page("<meta property=\"og:url\" content=\"https://og.test/x\">"));
        // An href the CLI does not take: with --canonical, the result stays the page's own
        // address.
        server.route("/bad-canonical",
                     page("<link rel=\"canonical\" href=\"/c\x1b]0;x\x07\"><p>page</p>"));
        // Redirects to /canonical, so the canonical is read from the last page of a chain, not
        // from the address first asked.
        server.route("/to-canonical", TestServer::reply("302 Found", "Location: /canonical\r\n"));
    }

    // Full address of path on the test server, built the same way the CLI prints it, so expected
    // output can be compared as text.
    std::string url(std::string_view path) const { return server.url(path); }

    TestServer server;
};

TEST_F(PageReadersProcessTest, EachScriptFormIsAHop) {
    // The forms cover bare, window, document, self and top locations, replace, assign, an absolute
    // address, and a relative one inside a timer: '../moved' from /script/5 resolves to /moved,
    // whose 302 then reaches /end.
    const std::string forms[] = {
        "location = '/end';",
        "window.location.href = \"/end\";",
        "document.location.replace('/end');",
        "self.location.assign(\"/end\");",
        "top.location = \"" + url("/end") + "\";",
        "setTimeout(function () { window.top.location.href = '../moved'; }, 0);",
    };
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(forms[i]);
        // A route of its own for each form, so each run reads only that form's script.
        const std::string path = "/script/" + std::to_string(i);
        server.route(path, script_page(forms[i]));
        const CliRun run = run_cli({"resolve", "-L", "--json", url(path)});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto record = nlohmann::json::parse(run.out);
        EXPECT_EQ(record["result"], url("/end"));
        // The first hop is the script hop, taken from the 200 page itself.
        EXPECT_EQ(record["hops"][0]["kind"], "script");
        EXPECT_EQ(record["hops"][0]["status"], 200);

        // With --no-script the page is not read for scripts and has no other redirect, so the
        // plain output is the input's own address.
        const CliRun off = run_cli({"resolve", "-L", "--no-script", url(path)});
        EXPECT_EQ(off.out, url(path) + "\n");
        EXPECT_EQ(off.status, 0);
    }
}

TEST_F(PageReadersProcessTest, TwoTargetsOrOneThatIsNoWebAddressMakeNoHop) {
    for (const char* path : {"/two", "/js", "/data"}) {
        SCOPED_TRACE(path);
        // Cleared on each pass so the count covers this input alone.
        server.clear_requests();
        const CliRun run = run_cli({"resolve", "-L", "--tsv", url(path)});
        // Input and result columns are equal: the page is its own result.
        EXPECT_EQ(run.out, url(path) + "\t" + url(path) + "\n");
        EXPECT_EQ(run.status, 0);
        // One request only: the page was fetched and nothing it named.
        EXPECT_EQ(server.requests().size(), 1U);
    }
}

TEST_F(PageReadersProcessTest, TheFinalPagesCanonicalIsReportedAndCanBeTheResult) {
    // Plain -L with --json: the result is the last page fetched, and the canonical is a separate
    // field.
    const CliRun reported = run_cli({"resolve", "-L", "--json", url("/to-canonical")});
    const auto record = nlohmann::json::parse(reported.out);
    EXPECT_EQ(record["result"], url("/canonical"));
    EXPECT_EQ(record["canonical"], url("/c/real?a=1&b=2"));

    // Four inputs in one run; the expected text lists their lines in input order.
    const CliRun chosen = run_cli({"resolve", "-L", "--canonical", "--tsv", url("/to-canonical"),
                                   url("/og"), url("/end"), url("/bad-canonical")});
    // /end has no canonical and /bad-canonical an unusable one, so each falls back to its own
    // address.
    EXPECT_EQ(chosen.out, url("/to-canonical") + "\t" + url("/c/real?a=1&b=2") + "\n" + url("/og") +
                              "\thttps://og.test/x\n" + url("/end") + "\t" + url("/end") + "\n" +
                              url("/bad-canonical") + "\t" + url("/bad-canonical") + "\n");
    EXPECT_EQ(chosen.status, 0);
    // The canonical address is reported, never requested.
    for (const Request& request : server.requests()) {
        // Covers every run in this test, the --canonical one included.
        EXPECT_FALSE(request.path.starts_with("/c/")) << request.path;
    }
}

// What the next server is asked for after a page names its next address: an attribute's
// character references are undone, a script's text is taken as it is, and a script that
// is no JavaScript makes no hop.
TEST_F(PageReadersProcessTest, TheNextServerIsAskedWhatThePageMeant) {
    struct Row {
        std::string name;
        std::string body;
        std::string asked;  // the target the next request names; empty: no hop
    };
    // The &#233; row gives a decoded non-ASCII character sent percent-encoded as UTF-8; &copy= is
    // left as written, as HTML does for a named reference without its semicolon before =; script
    // text keeps &amp; raw.
    const Row rows[] = {
        {"meta &#038;", R"(<meta http-equiv="refresh" content="0;url=/next?a=1&#038;b=2">)",
         "/next?a=1&b=2"},
        {"meta &#x26;", R"(<meta http-equiv="refresh" content="0;url=/next?a=1&#x26;b=2">)",
         "/next?a=1&b=2"},
        {"meta &amp;", R"(<meta http-equiv="refresh" content="0; URL='/next?a=1&amp;b=2'">)",
         "/next?a=1&b=2"},
        {"meta &#233;", R"(<meta http-equiv="refresh" content="0;url=/next/caf&#233;">)",
         "/next/caf%C3%A9"},
        {"meta &copy=", R"(<meta http-equiv="refresh" content="0;url=/next?a=1&copy=2">)",
         "/next?a=1&copy=2"},
        {"script raw", "<script>location.href = '/next?a=1&amp;b=2';</script>",
         "/next?a=1&amp;b=2"},
        {"script module", "<script type=\"module\">location.replace('/next/m')</script>",
         "/next/m"},
        {"ld+json", "<script type=\"application/ld+json\">location = '/next/x'</script>", ""},
        {"json", "<script type=\"application/json\">location = '/next/x'</script>", ""},
        {"template", "<script type=\"text/template\">location = '/next/x'</script>", ""},
    };
    server.route("/next", page("<html>next</html>"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The route is replaced on each row, with a head holding only that row's markup.
        server.route("/page", page("<html><head>" + row.body + "</head></html>"));
        server.clear_requests();
        const CliRun run = run_cli({"resolve", "-L", url("/page")});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<Request> asked = server.requests();
        // One request means only the page was asked; two means one hop, whose target is then
        // compared exactly as sent.
        ASSERT_EQ(asked.size(), row.asked.empty() ? 1U : 2U);
        if (!row.asked.empty()) {
            EXPECT_EQ(asked[1].target, row.asked);
        }
    }
    // The canonical address is reported, not asked: its references are undone too.
    server.route("/page", page(R"(<link rel="canonical" href="/c?a=1&#038;b=&#233;">)"));
    // &#038; becomes & and &#233; becomes %C3%A9, just as in a meta refresh target.
    EXPECT_EQ(run_cli({"resolve", "-L", "--canonical", url("/page")}).out,
              url("/c?a=1&b=%C3%A9") + "\n");
}

// --canonical and --no-script without -L are usage errors: exit 2, empty output, and a message
// naming -L.
TEST_F(PageReadersProcessTest, PageOptionsNeedFollow) {
    for (const char* option : {"--canonical", "--no-script"}) {
        SCOPED_TRACE(option);
        const CliRun run = run_cli({"resolve", option, url("/end")});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(std::string("brevora-cli: ") + option + " needs -L"))
            << run.err;
    }
    // The error comes before any request: the server log stays empty across both runs.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PageReadersProcessTest, ExtractResolvesEveryAddressInFreeText) {
    // Addresses sit in parentheses, a markdown link, after "# " and in quotes before a comma; the
    // expected output shows the punctuation around them is not taken, and the line without
    // addresses gives nothing.
    const std::string text = "Hi! The report is at (" + url("/moved") + "). Also [this](" +
                             url("/end") + ").\n" + "nothing to see here\n" + "# " + url("/moved") +
                             ", \"" + url("/end") + "\"\n";
    // The text goes in on standard input.
    const CliRun run = run_cli({"resolve", "--extract", "--tsv", "-L"}, text);
    // One line per address in the order found, each with its result; /moved reaches /end through
    // its 302.
    EXPECT_EQ(run.out, url("/moved") + "\t" + url("/end") + "\n" + url("/end") + "\t" +
                           url("/end") + "\n" + url("/moved") + "\t" + url("/end") + "\n" +
                           url("/end") + "\t" + url("/end") + "\n");
    EXPECT_EQ(run.status, 0) << run.err;

    // Arguments are text too; without --extract a line is one input as it stands.
    const CliRun arguments =
        run_cli({"resolve", "--extract", "--tsv", "see <" + url("/moved") + ">"});
    // The address inside angle brackets in the argument is found and resolved.
    EXPECT_EQ(arguments.out, url("/moved") + "\t" + url("/end") + "\n");
    // The same argument without --extract is one input, brackets and words included, and fails
    // with exit 1.
    const CliRun plain = run_cli({"resolve", "--tsv", "see <" + url("/moved") + ">"});
    EXPECT_EQ(plain.status, 1);
}

}  // namespace
}  // namespace brevora::test
