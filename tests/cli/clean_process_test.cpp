// The real brevora-cli with --clean, --clean-hops and --rules: what is printed is cleaned,
// what is requested is not (unless --clean-hops), a ClearURLs file adds its rules, and a
// file that is no rules file or a missing list of ours stops the run before any request.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// A folder of the test's own, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevora-clean-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = path_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::string> targets(const TestServer& server) {
    std::vector<std::string> seen;
    for (const Request& request : server.requests()) {
        seen.push_back(request.target);
    }
    return seen;
}

// "%2F" and the like for an address carried in a query value.
std::string encoded(std::string_view address) {
    std::string out;
    for (const char c : address) {
        switch (c) {
            case ':':
                out += "%3A";
                break;
            case '/':
                out += "%2F";
                break;
            case '?':
                out += "%3F";
                break;
            case '=':
                out += "%3D";
                break;
            case '&':
                out += "%26";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

class CleanProcessTest : public testing::Test {
protected:
    CleanProcessTest() {
        server.route("/s", TestServer::reply(
                               "302 Found", "Location: /final?utm_source=x&id=1&fbclid=y#top\r\n"));
        server.route("/final", TestServer::reply("200 OK", {}, "end"));
    }

    std::string url(std::string_view path) const { return server.url(path); }

    TestServer server;
};

TEST_F(CleanProcessTest, OnlyWhatIsPrintedIsCleaned) {
    const CliRun followed = run_cli({"resolve", "-L", "--clean", url("/s")});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_EQ(followed.out, url("/final?id=1#top") + "\n");
    EXPECT_EQ(targets(server),
              (std::vector<std::string>{"/s", "/final?utm_source=x&id=1&fbclid=y"}));

    const CliRun location = run_cli({"resolve", "--clean", "--tsv", url("/s")});
    EXPECT_EQ(location.out, url("/s") + "\t" + url("/final?id=1#top") + "\n");

    const CliRun plain = run_cli({"resolve", "-L", url("/s")});
    EXPECT_EQ(plain.out, url("/final?utm_source=x&id=1&fbclid=y#top") + "\n");
}

TEST_F(CleanProcessTest, JsonSaysWhatWasTakenOut) {
    const CliRun run =
        run_cli({"resolve", "-L", "--clean", "--json", url("/s"), "ftp://x.example/?utm_source=x"});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const nlohmann::json record = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(record["result"], url("/final?id=1#top"));
    EXPECT_EQ(record["hops"][1]["url"], url("/final?utm_source=x&id=1&fbclid=y#top"));
    EXPECT_EQ(record["cleaned"],
              nlohmann::json::parse(R"({"from":")" + url("/final?utm_source=x&id=1&fbclid=y#top") +
                                    R"(","removed":["utm_source=x","fbclid=y"],"unwrapped":[],)"
                                    R"("tracker":null})"));
    // No result: nothing was cleaned.
    EXPECT_FALSE(nlohmann::json::parse(lines[1]).contains("cleaned"));

    const CliRun without = run_cli({"resolve", "-L", "--json", url("/s")});
    EXPECT_FALSE(nlohmann::json::parse(without.out).contains("cleaned"));
}

// --clean-hops: each address is cleaned before its request, and a wrapper is unwrapped
// without one (the wrapper's own host is out of reach: asking it would fail the input).
TEST_F(CleanProcessTest, CleanHopsCleansBeforeEachRequest) {
    const std::string wrapper =
        "https://www.google.com/url?q=" + encoded(url("/s?gclid=1&k=v")) + "&sa=D";
    const CliRun run = run_cli({"resolve", "-L", "--clean-hops", "--json", wrapper});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["result"], url("/final?id=1#top"));
    EXPECT_EQ(record["hops"][0]["url"], url("/s?k=v"));
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/s?k=v", "/final?id=1"}));

    server.clear_requests();
    const CliRun once = run_cli({"resolve", "--clean-hops", url("/s?utm_medium=m")});
    EXPECT_EQ(once.out, url("/final?id=1#top") + "\n");
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/s"}));
}

TEST_F(CleanProcessTest, RulesFile) {
    const TempFolder folder;
    const std::string rules = folder.file("rules.json", R"json({"providers": {
  "local": {"urlPattern": "^http://127\\.0\\.0\\.1", "rules": ["id", "("],
            "rawRules": ["#top$"]}
}})json");
    const CliRun run = run_cli({"resolve", "-L", "--clean", "--rules", rules, url("/s")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, url("/final") + "\n");
    // The expression that does not compile is told once, however many inputs there are.
    const CliRun two =
        run_cli({"resolve", "-L", "--clean", "--rules", rules, url("/s"), url("/s")});
    EXPECT_EQ(two.out, url("/final") + "\n" + url("/final") + "\n");
    const std::vector<std::string> told = lines_of(two.err);
    ASSERT_EQ(told.size(), 1u) << two.err;
    EXPECT_EQ(told[0].rfind("brevora-cli: warning: --rules: " + rules +
                                ": provider \"local\": rules: skipped \"(\": ",
                            0),
              0u)
        << told[0];
}

TEST_F(CleanProcessTest, ARulesFileThatDoesNotParseIsAUsageError) {
    const TempFolder folder;
    const std::string rules =
        folder.file("rules.json", "{\"providers\": {\n  \"a\": {\"urlPattern\": \"x\"\n}\n");
    const CliRun run = run_cli({"resolve", "-L", "--clean", "--rules", rules, url("/s")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("brevora-cli: --rules: " + rules + ": line 4, column 1: "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(server.requests().empty());

    const CliRun alone = run_cli({"resolve", "--rules", rules, url("/s")});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--rules needs --clean or --clean-hops"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

// The program finds its lists beside itself; a copy of it without them stops before any
// request and names the list it looked for.
TEST_F(CleanProcessTest, AMissingListStopsTheRun) {
    const TempFolder folder;
    const std::filesystem::path program = folder.path() / "bin" / "brevora-cli";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(cli_program(), program);
    ChildProcess child({program.string(), "resolve", "-L", "--clean", url("/s")});
    const CliRun run = child.finish();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot read a list --clean needs: " +
                           (folder.path() / "share/brevora/tracking-parameters.txt").string()),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace brevora::test
