// The real brevora-cli reading link signals: `check`, which requests nothing, `resolve
// --flags` and --fail-on over local chains, and --shorteners-only, which never asks the
// address that leaves the shortener hosts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_process.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

TEST(CheckProcess, OneLinePerInputTheFlagsAfterATab) {
    const CliRun run = run_cli({"check", "http://xn--pple-43d.com/", "https://example.org/x",
                                "http://bank.example@3232235777:8080/", "-"},
                               "# a comment\nex%61mple.com\n\n");
    EXPECT_EQ(run.out,
              "http://xn--pple-43d.com/\tconfusable,idn\n"
              "https://example.org/x\t\n"
              "http://bank.example@3232235777:8080/\tip-host,userinfo,port\n"
              "ex%61mple.com\tencoded-host\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(CheckProcess, TsvIsThePlainLine) {
    const CliRun run = run_cli({"check", "--tsv", "http://0xc0a80101/"});
    EXPECT_EQ(run.out, "http://0xc0a80101/\tip-host\n");
}

TEST(CheckProcess, JsonGivesTheDetails) {
    const CliRun run =
        run_cli({"check", "--json", "\xd0\xb0pple.com", "http://[::ffff:192.168.1.1]:81/"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2U);
    const auto confusable = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(confusable["input"], "\xd0\xb0pple.com");
    EXPECT_EQ(confusable["flags"], nlohmann::json({"confusable", "idn"}));
    EXPECT_EQ(confusable["details"]["confusable"][0]["skeleton"], "apple");
    EXPECT_EQ(confusable["details"]["confusable"][0]["label"], "\xd0\xb0pple");
    EXPECT_EQ(confusable["details"]["idn"]["ascii"], "xn--pple-43d.com");
    EXPECT_EQ(confusable["details"]["idn"]["unicode"], "\xd0\xb0pple.com");
    EXPECT_EQ(confusable["error"], nullptr);
    const auto mapped = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(mapped["flags"], nlohmann::json({"ip-host", "port"}));
    EXPECT_EQ(mapped["details"]["ip-host"]["spelling"], "ipv4-mapped");
    EXPECT_EQ(mapped["details"]["port"]["port"], "81");
}

TEST(CheckProcess, RequestsNothing) {
    TestServer server;
    const CliRun run = run_cli({"check", server.url("/a"), server.url("/b")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.connections(), 0U);
}

TEST(CheckProcess, FailOnMakesAFlaggedInputAFailure) {
    const CliRun run = run_cli({"check", "--fail-on", "port,userinfo", "http://a.example:81/",
                                "http://b.example/", "http://0300.0250.1.1/"});
    EXPECT_EQ(run.out,
              "http://a.example:81/\tport\nhttp://b.example/\t\nhttp://0300.0250.1.1/\tip-host\n");
    EXPECT_EQ(run.err, "brevora-cli: http://a.example:81/: flagged port\n");
    EXPECT_EQ(run.status, 1);

    const CliRun passed = run_cli({"check", "--fail-on", "port", "http://b.example/"});
    EXPECT_EQ(passed.status, 0);
}

TEST(CheckProcess, AnInputWithoutAHostFails) {
    const CliRun run = run_cli({"check", "--json", "http://", "http://ok.example/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brevora-cli: http://: invalid address\n");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["error"], "invalid address");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["error"], nullptr);
}

// An input of another scheme is judged as no web address: what follows its colon is no
// port, and a request would refuse it; digits after a colon are a port of an http input.
TEST(CheckProcess, AnotherSchemeIsRefusedNotFlagged) {
    struct Row {
        std::string input;
        std::string flags;
        std::string error;  // empty: none
    };
    const Row rows[] = {
        {"javascript:alert(1)", "", "refused scheme (javascript)"},
        {"JavaScript:alert(document.cookie)//", "", "refused scheme (javascript)"},
        {"data:text/html,<script>alert(1)</script>", "", "refused scheme (data)"},
        {"ftp://files.example:2121/a", "", "refused scheme (ftp)"},
        {"localhost:8080/x", "port", ""},
        {"example.com:/x", "", ""},
        {"http://example.com:8080/", "port", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const CliRun run = run_cli({"check", "--json", "--fail-on", "port", row.input});
        const auto record = nlohmann::json::parse(run.out);
        EXPECT_EQ(record["flags"], nlohmann::json::parse(row.flags.empty() ? "[]" : "[\"port\"]"));
        EXPECT_EQ(record["error"],
                  row.error.empty() ? nlohmann::json() : nlohmann::json(row.error));
        const std::string why =
            row.error.empty() ? (row.flags.empty() ? "" : "flagged port") : row.error;
        EXPECT_EQ(run.err, why.empty() ? "" : "brevora-cli: " + row.input + ": " + why + "\n");
        EXPECT_EQ(run.status, why.empty() ? 0 : 1);
    }
}

// What failed an input under --fail-on is in its JSON record: the flags, [] when none did.
TEST(CheckProcess, JsonSaysWhichFlagsFailedIt) {
    const CliRun run = run_cli({"check", "--json", "--fail-on", "port,userinfo,idn",
                                "http://u@a.example:81/", "http://b.example/", "javascript:x"});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["flagged"], nlohmann::json({"userinfo", "port"}));
    EXPECT_EQ(nlohmann::json::parse(lines[1])["flagged"], nlohmann::json::array());
    EXPECT_EQ(nlohmann::json::parse(lines[2])["flagged"], nlohmann::json::array());
    // Without --fail-on nothing is said of it.
    EXPECT_FALSE(nlohmann::json::parse(run_cli({"check", "--json", "http://a.example:81/"}).out)
                     .contains("flagged"));
}

TEST(CheckProcess, UsageErrors) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{"check", "--fail-on", "idn,bogus", "x"},
         "brevora-cli: --fail-on: no such flag: 'bogus' (flags: confusable, idn, ip-host, "
         "userinfo, port, downgrade, cross-site, deep-subdomain, nested-shorteners, many-hops, "
         "encoded-host, long)\n"},
        {{"check", "--tsv", "--json", "x"},
         "brevora-cli: --tsv and --json cannot be used together: choose one output format\n"},
        {{"resolve", "--shorteners-only", "x"},
         "brevora-cli: --shorteners-only needs -L: without it only the link itself is asked\n"},
        {{"resolve", "--fail-on", "many", "x"},
         "brevora-cli: --fail-on: no such flag: 'many' (flags: confusable, idn, ip-host, "
         "userinfo, port, downgrade, cross-site, deep-subdomain, nested-shorteners, many-hops, "
         "encoded-host, long)\n"},
        {{"resolve", "--raw", "--flags", "x"},
         "brevora-cli: --raw cannot be used with --flags or --fail-on: a raw Location may be "
         "relative\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[1]);
        const CliRun run = run_cli(row.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), row.message);
    }
}

TEST(CheckProcess, ListFlagsGivesEachNameAndMeaning) {
    const CliRun plain = run_cli({"check", "--list-flags"});
    EXPECT_EQ(plain.status, 0);
    const std::vector<std::string> lines = lines_of(plain.out);
    ASSERT_EQ(lines.size(), 12U);
    EXPECT_EQ(lines[0].substr(0, 11), "confusable\t");
    EXPECT_EQ(lines[11], "long\tan address longer than 2,048 bytes");

    const CliRun json = run_cli({"check", "--json", "--list-flags"});
    const std::vector<std::string> objects = lines_of(json.out);
    ASSERT_EQ(objects.size(), 12U);
    EXPECT_EQ(nlohmann::json::parse(objects[2]),
              nlohmann::json({{"name", "ip-host"},
                              {"meaning",
                               "the host is an IP address, however spelt: dotted, decimal, "
                               "octal, hex, IPv6, IPv4-mapped"}}));
}

TEST(CheckProcess, HelpExplainsEveryFlag) {
    const CliRun run = run_cli({"check", "--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* line :
         {"  confusable ", "  idn ", "  ip-host ", "  userinfo ", "  port ", "  downgrade ",
          "  cross-site ", "  deep-subdomain ", "  nested-shorteners ", "  many-hops ",
          "  encoded-host ", "  long "}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(run.out.find("score"), std::string::npos);
}

class FlagsProcessTest : public testing::Test {
protected:
    FlagsProcessTest() {
        server.route("/a", TestServer::reply("302 Found", "Location: /b\r\n"));
        server.route("/b", TestServer::reply("200 OK", "Content-Type: text/plain\r\n", "end"));
        // A chain of six redirects, then the page.
        server.route("*", [](const Request& request, Connection& connection) {
            if (!request.path.starts_with("/hop/")) {
                connection.respond("404 Not Found");
                return;
            }
            const int n = std::stoi(request.path.substr(5));
            if (n >= 6) {
                connection.respond("200 OK", {}, "end");
                return;
            }
            connection.respond("302 Found", "Location: /hop/" + std::to_string(n + 1) + "\r\n");
        });
    }

    TestServer server;
};

TEST_F(FlagsProcessTest, PlainShowsTheRecordsFlagsAfterTheResult) {
    const CliRun run = run_cli({"resolve", "-L", "--flags", server.url("/a")});
    EXPECT_EQ(run.out, server.url("/b") + " [ip-host,port]\n");
    EXPECT_EQ(run.status, 0);
}

// Without -L the chain is the link and the Location it names; a failed input shows what its
// hops showed, alone on its line; --chain lines end with the flags as one more field.
TEST_F(FlagsProcessTest, EveryPlainShapeCarriesTheFlags) {
    const CliRun first = run_cli({"resolve", "--flags", server.url("/a"), "http://127.0.0.1:1/"});
    // The failed input's line stays empty, as the plain format has it.
    EXPECT_EQ(first.out, server.url("/b") + " [ip-host,port]\n\n");
    EXPECT_EQ(first.status, 1);

    const CliRun chain = run_cli({"resolve", "-L", "--chain", "--flags", server.url("/a")});
    EXPECT_EQ(chain.out, server.url("/a") + "\t" + server.url("/b") + "\tip-host,port\n");
}

TEST_F(FlagsProcessTest, TsvHasOneMoreColumn) {
    const CliRun run = run_cli({"resolve", "-L", "--tsv", "--status", "--flags",
                                server.url("/hop/1"), "http://127.0.0.1:1/"});
    EXPECT_EQ(run.out, server.url("/hop/1") + "\t" + server.url("/hop/6") +
                           "\t200\tip-host,port,many-hops\n" +
                           "http://127.0.0.1:1/\t\t\tip-host,port\n");
    EXPECT_EQ(run.status, 1);  // the refused connection
}

TEST_F(FlagsProcessTest, JsonFlagsEveryHopAndTheRecord) {
    const CliRun run = run_cli({"resolve", "-L", "--json", "--flags", server.url("/hop/1")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    ASSERT_EQ(record["hops"].size(), 6U);
    for (const auto& hop : record["hops"]) {
        EXPECT_EQ(hop["flags"], nlohmann::json({"ip-host", "port"}));
        EXPECT_EQ(hop["details"]["ip-host"]["spelling"], "dotted");
    }
    EXPECT_EQ(record["flags"], nlohmann::json({"ip-host", "port", "many-hops"}));
    EXPECT_EQ(record["details"]["many-hops"]["hops"], 6);
    EXPECT_FALSE(record.contains("stopped"));
}

TEST_F(FlagsProcessTest, WithoutFlagsTheOutputIsAsBefore) {
    const CliRun run = run_cli({"resolve", "-L", "--json", server.url("/a")});
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_FALSE(record.contains("flags"));
    EXPECT_FALSE(record["hops"][0].contains("flags"));
    EXPECT_EQ(run_cli({"resolve", "-L", server.url("/a")}).out, server.url("/b") + "\n");
}

TEST_F(FlagsProcessTest, FailOnJsonSaysWhichFlagsFailedIt) {
    const CliRun run = run_cli({"resolve", "-L", "--json", "--fail-on", "many-hops,port,idn",
                                server.url("/hop/1"), "http://127.0.0.1:1/"});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["flagged"], nlohmann::json({"port", "many-hops"}));
    // A failure of its own is no --fail-on failure.
    EXPECT_EQ(nlohmann::json::parse(lines[1])["flagged"], nlohmann::json::array());
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(
        nlohmann::json::parse(run_cli({"resolve", "-L", "--json", "--flags", server.url("/a")}).out)
            .contains("flagged"));
}

TEST_F(FlagsProcessTest, FailOnFailsAnInputWithAResult) {
    const CliRun run = run_cli(
        {"resolve", "-L", "--fail-on", "many-hops", server.url("/hop/1"), server.url("/a")});
    // The result is still written; the flag makes the input count as failed.
    EXPECT_EQ(run.out, server.url("/hop/6") + "\n" + server.url("/b") + "\n");
    EXPECT_EQ(run.err, "brevora-cli: " + server.url("/hop/1") + ": flagged many-hops\n");
    EXPECT_EQ(run.status, 1);
}

// https to http within one chain: the hop that went down is flagged, and the record.
TEST(FlagsTlsProcess, DowngradeIsTheHopThatLeftHttps) {
    TestServer plain;
    plain.route("/end", TestServer::reply("200 OK", {}, "end"));
    TestServer tls{TestCa::shared().server()};
    tls.route("/start", TestServer::reply("302 Found", "Location: " + plain.url("/end") + "\r\n"));
    const CliRun run = run_cli({"resolve", "-L", "-k", "--json", "--flags", tls.url("/start")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["hops"][0]["flags"], nlohmann::json({"ip-host", "port"}));
    EXPECT_EQ(record["hops"][1]["flags"], nlohmann::json({"ip-host", "port", "downgrade"}));
    EXPECT_EQ(record["flags"], nlohmann::json({"ip-host", "port", "downgrade"}));
}

// The shortener hosts are 127.0.0.1 by the test's own list; the destination is "localhost",
// the same server under another name, whose route fails the test if it is ever asked.
class ShortenersOnlyProcessTest : public testing::Test {
protected:
    ShortenersOnlyProcessTest() {
        server.route("/s1", TestServer::reply("302 Found", "Location: /s2\r\n"));
        server.route("/s2", TestServer::reply("301 Moved Permanently",
                                              "Location: " + destination() + "\r\n"));
        server.route("/final", TestServer::reply("200 OK", {}, "a shortener's own page"));
        server.route("/dest", [](const Request&, Connection& connection) {
            ADD_FAILURE() << "the destination was contacted";
            connection.respond("200 OK", {}, "the destination");
        });
    }

    std::string destination() const {
        return "http://localhost:" + std::to_string(server.port()) + "/dest?x=1";
    }

    TestServer server;
    TempFile list{"shorteners", "# the test's shorteners\n127.0.0.1\n"};
};

TEST_F(ShortenersOnlyProcessTest, TheFirstOtherHostIsTheResultAndNeverAsked) {
    const CliRun run = run_cli(
        {"resolve", "-L", "--shorteners-only", "--shorteners", list.path(), server.url("/s1")});
    EXPECT_EQ(run.out, destination() + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::vector<Request> asked = server.requests();
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].path, "/s1");
    EXPECT_EQ(asked[1].path, "/s2");
}

// A click-through wrapper is no shortener, but it names its target without being asked:
// the chain goes on to that target (here a shortener again) and never asks the wrapper.
TEST_F(ShortenersOnlyProcessTest, AWrapperIsUnwrappedWithoutARequest) {
    const std::string wrapper = "https://www.google.com/url?q=http%3A%2F%2F127.0.0.1%3A" +
                                std::to_string(server.port()) + "%2Fs2";
    server.route("/wrap", TestServer::reply("302 Found", "Location: " + wrapper + "\r\n"));
    const CliRun run = run_cli(
        {"resolve", "-L", "--shorteners-only", "--shorteners", list.path(), server.url("/wrap")});
    EXPECT_EQ(run.out, destination() + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Request> asked = server.requests();
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].path, "/wrap");
    EXPECT_EQ(asked[1].path, "/s2");
}

TEST_F(ShortenersOnlyProcessTest, JsonSaysWhereAndWhyTheChainStopped) {
    const CliRun run = run_cli({"resolve", "-L", "--json", "--shorteners-only", "--shorteners",
                                list.path(), server.url("/s1"), server.url("/final")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2U);
    const auto stopped = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(stopped["result"], destination());
    EXPECT_EQ(stopped["hops"].size(), 2U);
    EXPECT_EQ(stopped["stopped"],
              nlohmann::json({{"at", destination()}, {"reason", "not a known shortener"}}));
    // A shortener that answers with a page of its own ends the chain itself.
    const auto ended = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(ended["result"], server.url("/final"));
    EXPECT_EQ(ended["stopped"], nullptr);
}

TEST_F(ShortenersOnlyProcessTest, ALinkOffTheListIsItsOwnResult) {
    const CliRun run =
        run_cli({"resolve", "-L", "--shorteners-only", "--shorteners", list.path(), destination()});
    EXPECT_EQ(run.out, destination() + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(server.requests().empty());
}

// Without --shorteners the installed list is read: 127.0.0.1 is on no list of ours, so
// nothing is asked; a program that found no list would stop with a usage error instead.
TEST_F(ShortenersOnlyProcessTest, TheInstalledListIsFoundBesideTheProgram) {
    const CliRun run = run_cli({"resolve", "-L", "--shorteners-only", server.url("/s1")});
    EXPECT_EQ(run.out, server.url("/s1") + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ShortenersOnlyProcessTest, TheAddressItStoppedAtIsFlaggedWithTheChain) {
    const CliRun run = run_cli({"resolve", "-L", "--shorteners-only", "--json", "--flags",
                                "--shorteners", list.path(), server.url("/s1")});
    const auto record = nlohmann::json::parse(run.out);
    // The address it stopped at is part of the chain: the result, flagged as the hops are.
    EXPECT_EQ(record["flags"], nlohmann::json({"ip-host", "port", "cross-site"}));
    EXPECT_EQ(record["details"]["cross-site"]["count"], 2);
    EXPECT_EQ(record["details"]["cross-site"]["domains"],
              nlohmann::json({"127.0.0.1", "localhost"}));
}

// The program reads share/brevora/shorteners.txt beside its bin/, wherever it was put.
TEST_F(ShortenersOnlyProcessTest, TheInstalledListIsTheOneBesideTheProgram) {
    const std::filesystem::path prefix =
        std::filesystem::temp_directory_path() / ("brevora-prefix-" + std::to_string(::getpid()));
    std::filesystem::create_directories(prefix / "bin");
    const std::filesystem::path program = prefix / "bin" / "brevora-cli";
    std::filesystem::copy_file(cli_program(), program,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path list_file = prefix / "share" / "brevora" / "shorteners.txt";

    const CliRun missing =
        ChildProcess({program.string(), "resolve", "-L", "--shorteners-only", server.url("/s1")})
            .finish();
    EXPECT_EQ(missing.err, "brevora-cli: the installed list of shorteners: " + list_file.string() +
                               ": cannot be read (--shorteners FILE reads one)\n");
    EXPECT_EQ(missing.status, 2);

    std::filesystem::create_directories(list_file.parent_path());
    std::ofstream(list_file, std::ios::binary) << "127.0.0.1\n";
    // The wrapper list too: an address off the shorteners is unwrapped before it is judged.
    for (const char* name : {"tracking-parameters.txt", "wrapper-links.txt"}) {
        std::filesystem::copy_file(std::filesystem::path(BREVORA_SOURCE_DATA_DIR) / name,
                                   list_file.parent_path() / name);
    }
    const CliRun found =
        ChildProcess({program.string(), "resolve", "-L", "--shorteners-only", server.url("/s1")})
            .finish();
    EXPECT_EQ(found.out, destination() + "\n");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(server.requests().size(), 2U);
    std::filesystem::remove_all(prefix);
}

TEST(ShortenerFileProcess, AnUnusableListIsAUsageError) {
    TempFile bad{"bad-shorteners", "bit.ly\nhttps://t.co/\n"};
    struct Row {
        std::string file;
        std::string message;
    };
    const Row rows[] = {
        {"/nonexistent/list.txt",
         "brevora-cli: --shorteners: /nonexistent/list.txt: cannot be read\n"},
        {bad.path(), "brevora-cli: --shorteners: " + bad.path() + ": line 2: not a host name\n"},
        {std::filesystem::temp_directory_path().string(),
         "brevora-cli: --shorteners: " + std::filesystem::temp_directory_path().string() +
             ": cannot be read\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const CliRun run = run_cli({"resolve", "--flags", "--shorteners", row.file, "x"});
        EXPECT_EQ(run.err, row.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
    }
}

}  // namespace
}  // namespace brevora::test
