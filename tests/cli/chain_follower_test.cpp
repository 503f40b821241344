// The chain follower on scripted answers: which answers are hops, how targets are read
// against the address that named them, and every way a chain ends.

#include <gtest/gtest.h>

#include <map>

#include "cli/chain_follower.h"

namespace brevora::cli {
namespace {

HopAnswer moved(std::string location, int status = 302) {
    HopAnswer answer;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

HopAnswer ok(std::string body = {}, std::string content_type = "text/html",
             std::string refresh = {}) {
    HopAnswer answer;
    answer.status = 200;
    answer.body = std::move(body);
    answer.content_type = std::move(content_type);
    answer.refresh = std::move(refresh);
    return answer;
}

// Answers from a table; an address not in it fails to connect.
HopFetcher scripted(std::map<std::string, HopAnswer> answers, std::vector<std::string>* asked) {
    return [answers = std::move(answers), asked](const std::string& url) {
        asked->push_back(url);
        const auto found = answers.find(url);
        if (found != answers.end()) {
            return found->second;
        }
        HopAnswer refused;
        refused.failure = TransferFailure::connect;
        return refused;
    };
}

TEST(HopTargetTest, WhichAnswersAreHops) {
    const std::pair<HopAnswer, std::optional<std::string>> rows[] = {
        {moved("/x", 301), "/x"},
        {moved("/x", 308), "/x"},
        {moved("", 302), std::nullopt},
        {moved("/x", 200), std::nullopt},  // a Location on a 200 is no redirect
        {ok("", "", "0;url=/r"), "/r"},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)"), "/m"},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)", "text/plain"), std::nullopt},
        {ok(R"( <meta http-equiv="refresh" content="0;url=/m">)", ""), "/m"},
        {ok("", "", "5"), std::nullopt},
        {ok("", "", "junk"), std::nullopt},
    };
    for (const auto& [answer, target] : rows) {
        SCOPED_TRACE(answer.status);
        EXPECT_EQ(hop_target(answer), target);
    }
    HopAnswer not_found = ok(R"(<meta http-equiv="refresh" content="0;url=/m">)");
    not_found.status = 404;
    EXPECT_EQ(hop_target(not_found), std::nullopt);
}

TEST(FollowChainTest, EndsAtTheFirstAnswerThatIsNoHop) {
    std::vector<std::string> asked;
    const LinkOutcome outcome =
        follow_chain("http://a.test/1/x", 20,
                     scripted({{"http://a.test/1/x", moved("y?q=1")},
                               {"http://a.test/1/y?q=1", moved("//b.test/z")},
                               {"http://b.test/z", ok("", "", "0; url=https://c.test/#frag")},
                               {"https://c.test/#frag", ok("<p>done</p>")}},
                              &asked));
    EXPECT_EQ(outcome.result, "https://c.test/#frag");
    EXPECT_EQ(outcome.status, 200);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.hops.size(), 4U);
    EXPECT_EQ(outcome.hops[1].location, "//b.test/z");
    EXPECT_EQ(outcome.hops[2].location, "https://c.test/#frag");
    EXPECT_EQ(asked, (std::vector<std::string>{"http://a.test/1/x", "http://a.test/1/y?q=1",
                                               "http://b.test/z", "https://c.test/#frag"}));
}

TEST(FollowChainTest, FailuresEndTheChainWithAReason) {
    struct Row {
        const char* name;
        std::map<std::string, HopAnswer> answers;
        int max_hops;
        std::string reason;
        std::size_t requests;
    };
    const Row rows[] = {
        {"loop to itself", {{"http://a.test/", moved("/")}}, 20, "redirect loop", 1},
        {"loop of two",
         {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("http://a.test/")}},
         20,
         "redirect loop",
         2},
        {"too many",
         {{"http://a.test/", moved("/1")},
          {"http://a.test/1", moved("/2")},
          {"http://a.test/2", moved("/3")}},
         2,
         "too many redirects",
         3},
        {"ftp", {{"http://a.test/", moved("ftp://a.test/f")}}, 20, "refused scheme (ftp)", 1},
        {"javascript",
         {{"http://a.test/", moved("javascript:alert(1)")}},
         20,
         "refused scheme (javascript)",
         1},
        {"unreachable hop",
         {{"http://a.test/", moved("http://b.test/")}},
         20,
         "could not connect",
         2},
        {"bad target",
         {{"http://a.test/", moved("http://[::1/")}},
         20,
         "invalid redirect address",
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome =
            follow_chain("http://a.test/", row.max_hops, scripted(row.answers, &asked));
        EXPECT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error, row.reason);
        EXPECT_EQ(asked.size(), row.requests);
        EXPECT_EQ(outcome.hops.size(), row.requests);
    }
}

TEST(FirstHopTest, TheLocationMadeAbsoluteOrRaw) {
    std::vector<std::string> asked;
    const auto fetch =
        scripted({{"http://a.test/p/q", moved("../r s")}, {"http://a.test/ok", ok()}}, &asked);
    EXPECT_EQ(first_hop("http://a.test/p/q", false, fetch).result, "http://a.test/r%20s");
    EXPECT_EQ(first_hop("http://a.test/p/q", true, fetch).result, "../r s");
    EXPECT_EQ(first_hop("http://a.test/ok", false, fetch).error, "no redirect (HTTP 200)");
    EXPECT_EQ(first_hop("gopher://a.test/", false, fetch).error, "refused scheme (gopher)");
    EXPECT_EQ(first_hop("http://", false, fetch).error, "invalid address");
    EXPECT_EQ(asked.size(), 3U);
}

}  // namespace
}  // namespace brevora::cli
