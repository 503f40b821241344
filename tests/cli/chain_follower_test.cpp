// The chain follower on scripted answers: which answers are hops, how targets are read
// against the address that named them, and every way a chain ends.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "cli/chain_follower.h"

namespace brevora::cli {
namespace {

// Builds a redirect-shaped answer with only a status and a Location; the status defaults to 302,
// and rows pass 200 or 404 to check that a Location alone does not make a hop.
HopAnswer moved(std::string location, int status = 302) {
    HopAnswer answer;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

// Builds a 200 answer whose content type defaults to text/html. Rows pass an empty type to show
// that a body starting with a meta refresh still counts when no type is named, while text/plain
// does not.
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
    // The fetcher keeps only the pointer to asked, so the vector must outlive it. Every call is
    // recorded, including ones that fail, so tests can count requests made.
    return [answers = std::move(answers), asked](const std::string& url) {
        asked->push_back(url);
        const auto found = answers.find(url);
        if (found != answers.end()) {
            return found->second;
        }
        // Only failure is set, so the chain reports "could not connect" for this address and has
        // no status or target to read.
        HopAnswer refused;
        refused.failure = TransferFailure::connect;
        return refused;
    };
}

// A 3xx with a Location is a redirect. An empty Location, or a Location on a 2xx, is not. A
// Refresh header counts only with a url= part, so "5" and "junk" are no hops. A meta refresh needs
// an HTML or empty content type.
TEST(HopTargetTest, WhichAnswersAreHops) {
    const std::pair<HopAnswer, std::optional<HopTarget>> rows[] = {
        {moved("/x", 301), HopTarget{"/x", "redirect"}},
        {moved("/x", 308), HopTarget{"/x", "redirect"}},
        {moved("", 302), std::nullopt},
        {moved("/x", 200), std::nullopt},  // a Location on a 200 is no redirect
        {ok("", "", "0;url=/r"), HopTarget{"/r", "refresh"}},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)"), HopTarget{"/m", "meta"}},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)", "text/plain"), std::nullopt},
        {ok(R"( <meta http-equiv="refresh" content="0;url=/m">)", ""), HopTarget{"/m", "meta"}},
        {ok("", "", "5"), std::nullopt},
        {ok("", "", "junk"), std::nullopt},
    };
    // Several rows share status 200 or 302, so the trace only narrows a failure down to its
    // status.
    for (const auto& [answer, target] : rows) {
        SCOPED_TRACE(answer.status);
        EXPECT_EQ(hop_target(answer), target);
    }
    // The same meta refresh that counts on a 200 is ignored on a 404.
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
    // The fragment survives into the result.
    EXPECT_EQ(outcome.result, "https://c.test/#frag");
    EXPECT_EQ(outcome.status, 200);
    EXPECT_FALSE(outcome.error);
    // Four hops: three that moved plus the final page. Each hop keeps its location as written,
    // such as "//b.test/z", not the resolved form that was requested.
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
    // Loop and too-many reasons carry no hop prefix here, even at a second request. A refused
    // scheme, failed connect or control character past the first request does carry one. Loops are
    // caught from the resolved target before it is requested, so "loop to itself" makes one
    // request.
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
        // Past the first request, a reason names its hop.
        {"unreachable hop",
         {{"http://a.test/", moved("http://b.test/")}},
         20,
         "at hop 2 (http://b.test/): could not connect",
         2},
        {"unreachable hop with a long address",
         {{"http://a.test/", moved("/" + std::string(300, 'p'))}},
         20,
         "at hop 2 (http://a.test/" + std::string(239, 'p') + "...): could not connect",
         2},
        {"ftp at the second hop",
         {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("ftp://a.test/f")}},
         20,
         "at hop 2 (http://a.test/b): refused scheme (ftp)",
         2},
        // A target holding a control character is no address, however it would parse.
        {"escape in a Location",
         {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("/c\x1b[2J")}},
         20,
         "at hop 2 (http://a.test/b): redirect address holds a control character",
         2},
        {"tab in a Location",
         {{"http://a.test/", moved("/a\tb")}},
         20,
         "redirect address holds a control character",
         1},
        {"DEL in a Location",
         {{"http://a.test/", moved("/a\x7f")}},
         20,
         "redirect address holds a control character",
         1},
        {"bidirectional override in a Location",
         {{"http://a.test/", moved("/a\xe2\x80\xae")}},
         20,
         "redirect address holds a control character",
         1},
        {"raw C1 byte in a Location",
         {{"http://a.test/", moved("/a\x9b")}},
         20,
         "redirect address holds a control character",
         1},
        {"bell in a Refresh",
         {{"http://a.test/", ok("", "", "0;url=/x\x07")}},
         20,
         "redirect address holds a control character",
         1},
        {"C1 in a meta refresh",
         {{"http://a.test/", ok("<meta http-equiv=\"refresh\" content=\"0;url=/x\xc2\x9b\">")}},
         20,
         "redirect address holds a control character",
         1},
        {"bad target",
         {{"http://a.test/", moved("http://[::1/")}},
         20,
         "invalid redirect address",
         1},
    };
    // Each row gets its own asked vector. The requests column checks both the fetch count and the
    // hops kept, so a failed request still leaves a hop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome =
            follow_chain("http://a.test/", row.max_hops, scripted(row.answers, &asked));
        // Any failure empties the result, whatever was reached before it.
        EXPECT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error, row.reason);
        EXPECT_EQ(asked.size(), row.requests);
        EXPECT_EQ(outcome.hops.size(), row.requests);
    }
}

// With fail_status a final page of 400 or more is a failure; the record keeps its status.
TEST(FollowChainTest, FailStatusMakesAnErrorPageAFailure) {
    // The same fetcher serves both runs, so asked grows across them and is not checked.
    std::vector<std::string> asked;
    HopAnswer gone = ok("gone");
    gone.status = 404;
    const auto fetch =
        scripted({{"http://a.test/", moved("/gone")}, {"http://a.test/gone", gone}}, &asked);
    // The int overload is used without fail_status, so a 404 final page ends the chain normally
    // and becomes the result.
    const LinkOutcome counted = follow_chain("http://a.test/", 20, fetch);
    EXPECT_EQ(counted.result, "http://a.test/gone");
    EXPECT_FALSE(counted.error);
    // With fail_status, the result is empty, the reason names the status and the address, and both
    // hops are kept.
    const LinkOutcome failed =
        follow_chain("http://a.test/", ChainRules{.max_hops = 20, .fail_status = true}, fetch);
    EXPECT_EQ(failed.result, "");
    EXPECT_EQ(failed.error, "HTTP 404 at http://a.test/gone");
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.hops.size(), 2U);
}

// The input's time runs across hops: a chain of slow hops ends when it is used up, and a
// request that timed out against it says so.
TEST(FollowChainTest, TheDeadlineBoundsTheWholeChain) {
    // Traced: each request sleeps 600 ms. After two requests, 1.2 s have passed, beyond the 1 s
    // deadline, so no third request is made and the reason names the deadline.
    const InputDeadline deadline(1);
    int requests = 0;
    const HopFetcher slow = [&](const std::string& url) {
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Appending "x" makes every target a new address, so no loop or hop limit can end the
        // chain before the deadline does.
        return moved(url + "x");
    };
    const LinkOutcome outcome =
        follow_chain("http://a.test/", ChainRules{.max_hops = 20, .deadline = &deadline}, slow);
    EXPECT_EQ(outcome.error, "timed out after 1 s");
    EXPECT_EQ(requests, 2);

    // This fetcher sleeps until the deadline is used up and then reports a timeout, so first_hop
    // puts the failure down to the deadline rather than to the request.
    const InputDeadline short_deadline(1);
    const HopFetcher stalled = [&](const std::string&) {
        std::this_thread::sleep_for(short_deadline.remaining());
        HopAnswer answer;
        answer.failure = TransferFailure::timeout;
        return answer;
    };
    EXPECT_EQ(first_hop("http://a.test/", false, stalled, {.deadline = &short_deadline}).error,
              "timed out after 1 s");
    // A request's own timeout, well before the deadline, keeps its own words.
    const InputDeadline long_deadline(60);
    // A timeout that comes back at once, with 60 s left, is reported as the request's own.
    const HopFetcher timed_out = [](const std::string&) {
        HopAnswer answer;
        answer.failure = TransferFailure::timeout;
        return answer;
    };
    EXPECT_EQ(first_hop("http://a.test/", false, timed_out, {.deadline = &long_deadline}).error,
              "timed out");
}

// Wraps script code in a minimal HTML page, so hop_target sees it as a script relocation
// candidate.
std::string script_page(std::string_view code) {
    return "<html><script>" + std::string(code) + "</script></html>";
}

// A script relocation counts only when every target it names resolves to the same single http(s)
// address. One non-web target, in any letter case, cancels even a web one beside it.
TEST(HopTargetTest, AScriptRelocationWithOneWebTarget) {
    struct Row {
        const char* name;
        HopAnswer answer;
        std::optional<HopTarget> target;
        // Targets are resolved against this page address. Rows that give {} replace it with a
        // reading that has no page, so targets are compared and kept as written.
        HopReading reading = {.page = "http://a.test/p/q"};
    };
    // Script targets come out resolved, unlike a meta refresh, which keeps "/m" as written.
    const HopTarget next{"http://a.test/p/next", "script"};
    const Row rows[] = {
        {"relative", ok(script_page("location.href = 'next'")), next},
        {"the same target twice", ok(script_page("location = 'next'; top.location = '/p/next'")),
         next},
        {"two targets", ok(script_page("location = 'next'; location.replace('/other')")),
         std::nullopt},
        {"javascript:", ok(script_page("location.href = 'javascript:go()'")), std::nullopt},
        {"data:", ok(script_page("location.href = 'data:text/html,<p>x'")), std::nullopt},
        {"a web target beside a javascript: one",
         ok(script_page("location = 'next'; location = 'JavaScript:x'")), std::nullopt},
        {"ftp:", ok(script_page("location.assign('ftp://a.test/f')")), std::nullopt},
        {"protocol-relative", ok(script_page("location.assign('//b.test/x')")),
         HopTarget{"http://b.test/x", "script"}},
        {"a tab in the target", ok(script_page("location = 'ne\txt'")), std::nullopt},
        {"turned off",
         ok(script_page("location = 'next'")),
         std::nullopt,
         {.page = "http://a.test/p/q", .script = false}},
        {"not HTML", ok(script_page("location = 'next'"), "text/plain"), std::nullopt},
        {"the meta refresh first",
         ok(R"(<meta http-equiv="refresh" content="0;url=/m">)" + script_page("location='x'")),
         HopTarget{"/m", "meta"}},
        {"no page: compared as written",
         ok(script_page("location = '/x'; location = 'x'")),
         std::nullopt,
         {}},
        {"no page: as written", ok(script_page("location = 'x'")), HopTarget{"x", "script"}, {}},
        {"no page: javascript:", ok(script_page("location = 'javascript:x'")), std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hop_target(row.answer, row.reading), row.target);
    }
    // A script relocation on a 404 is no hop, as with the meta refresh.
    HopAnswer not_found = ok(script_page("location = 'next'"));
    not_found.status = 404;
    EXPECT_EQ(hop_target(not_found, {.page = "http://a.test/"}), std::nullopt);
}

// The chain is: /s redirects to /page, /page relocates by script to /final?x=1, and that page
// names a canonical link.
TEST(FollowChainTest, ScriptHopsAndTheFinalPagesCanonical) {
    const std::map<std::string, HopAnswer> answers = {
        {"http://a.test/s", moved("/page")},
        {"http://a.test/page", ok(script_page("window.location.replace(\"/final?x=1\");"))},
        {"http://a.test/final?x=1", ok(R"(<link rel="canonical" href="/c/final">)")},
    };
    std::vector<std::string> asked;
    const LinkOutcome outcome = follow_chain("http://a.test/s", 20, scripted(answers, &asked));
    // By default the canonical is recorded but the result stays the last address reached.
    EXPECT_EQ(outcome.result, "http://a.test/final?x=1");
    EXPECT_EQ(outcome.canonical, "http://a.test/c/final");
    ASSERT_EQ(outcome.hops.size(), 3U);
    EXPECT_EQ(outcome.hops[1].kind, "script");
    // The script hop stores its target resolved, not as written.
    EXPECT_EQ(outcome.hops[1].location, "http://a.test/final?x=1");

    // The other ChainRules fields keep their defaults. The canonical, resolved against the final
    // page, becomes the result.
    const LinkOutcome canonical =
        follow_chain("http://a.test/s", ChainRules{.canonical = true}, scripted(answers, &asked));
    EXPECT_EQ(canonical.result, "http://a.test/c/final");

    // With scripts off, /page is the end, and it names no canonical.
    const LinkOutcome no_script =
        follow_chain("http://a.test/s", ChainRules{.script = false}, scripted(answers, &asked));
    EXPECT_EQ(no_script.result, "http://a.test/page");
    EXPECT_EQ(no_script.hops.size(), 2U);
    EXPECT_EQ(no_script.canonical, "");
}

TEST(FollowChainTest, OnlyAWebCanonicalOfA2xxPageCounts) {
    struct Row {
        const char* name;
        HopAnswer answer;
        std::string canonical;
    };
    HopAnswer not_found = ok(R"(<link rel="canonical" href="/c">)");
    not_found.status = 404;
    const Row rows[] = {
        {"og:url", ok(R"(<meta property="og:url" content="https://b.test/o">)"),
         "https://b.test/o"},
        {"relative", ok(R"(<link rel="canonical" href="c?a&amp;b">)"), "http://a.test/d/c?a&b"},
        {"javascript:", ok(R"(<link rel="canonical" href="javascript:x">)"), ""},
        {"a control character", ok("<link rel=\"canonical\" href=\"/c\x1b[2J\">"), ""},
        {"not HTML", ok(R"(<link rel="canonical" href="/c">)", "text/plain"), ""},
        {"a 404", not_found, ""},
        {"none", ok("<p>x</p>"), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome =
            follow_chain("http://a.test/d/p", ChainRules{.canonical = true},
                         scripted({{"http://a.test/d/p", row.answer}}, &asked));
        EXPECT_EQ(outcome.canonical, row.canonical);
        // With no usable canonical, the result falls back to the page address itself.
        EXPECT_EQ(outcome.result, row.canonical.empty() ? "http://a.test/d/p" : row.canonical);
    }
}

TEST(FirstHopTest, TheLocationMadeAbsoluteOrRaw) {
    std::vector<std::string> asked;
    const auto fetch =
        scripted({{"http://a.test/p/q", moved("../r s")}, {"http://a.test/ok", ok()}}, &asked);
    // "../r s" against /p/q climbs to /r, and the space is percent-encoded as %20.
    EXPECT_EQ(first_hop("http://a.test/p/q", false, fetch).result, "http://a.test/r%20s");
    // With raw set, the Location comes back exactly as the server sent it.
    EXPECT_EQ(first_hop("http://a.test/p/q", true, fetch).result, "../r s");
    EXPECT_EQ(first_hop("http://a.test/ok", false, fetch).error, "no redirect (HTTP 200)");
    // The scheme and the address form are checked before fetching, so neither this call nor the
    // next one reaches the fetcher. That gives three requests in all.
    EXPECT_EQ(first_hop("gopher://a.test/", false, fetch).error, "refused scheme (gopher)");
    EXPECT_EQ(first_hop("http://", false, fetch).error, "invalid address");
    EXPECT_EQ(asked.size(), 3U);
}

TEST(FirstHopTest, ReasonsWithoutAnAddress) {
    std::vector<std::string> asked;
    HopAnswer missing = moved("", 302);
    HopAnswer gone = moved("/elsewhere", 404);
    const auto fetch = scripted({{"http://a.test/302", missing},
                                 {"http://a.test/404", gone},
                                 {"http://a.test/esc", moved("/x\x1b]0;t\x07")}},
                                &asked);
    // An empty Location on a 302 is reported with its status rather than as an invalid address.
    EXPECT_EQ(first_hop("http://a.test/302", false, fetch).error, "HTTP 302 without a Location");
    // Not even --raw prints a Location holding a control character.
    EXPECT_EQ(first_hop("http://a.test/esc", true, fetch).error,
              "redirect address holds a control character");
    EXPECT_EQ(first_hop("http://a.test/esc", false, fetch).error,
              "redirect address holds a control character");
    // Unlike hop_target, first_hop returns a Location found on a 404, resolved, unless fail_status
    // turns the status into the reason.
    EXPECT_EQ(first_hop("http://a.test/404", false, fetch).result, "http://a.test/elsewhere");
    EXPECT_EQ(first_hop("http://a.test/404", false, fetch, {.fail_status = true}).error,
              "HTTP 404 at http://a.test/404");
}

}  // namespace
}  // namespace brevora::cli
