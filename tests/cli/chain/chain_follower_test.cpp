// The chain follower on scripted answers: which answers are hops, how targets are read
// against the address that named them, and every way a chain ends.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include "cli/chain/chain_follower.h"
#include "cli/chain/failure_text.h"
#include "tests/support/moved_clock.h"

namespace brevora::cli {
namespace {

// The answer carries only a status (302 unless given) and a Location. moved("", 429) gives a
// status with no Location at all.
HopAnswer moved(std::string location, int status = 302) {
    HopAnswer answer;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

// The answer is marked as having carried Location headers that disagree. The rows below show this
// ends the chain with "two different Location headers", whatever the first Location says.
HopAnswer two_locations(std::string first) {
    HopAnswer answer = moved(std::move(first));
    answer.locations_differ = true;
    return answer;
}

// Retry-After holds the seconds as text, e.g. 120 gives "120", and wait_refused holds the same
// duration. The rows show this turns into the reason "asked to wait 120 s".
HopAnswer asked_to_wait(int status, std::chrono::seconds wait) {
    HopAnswer answer;
    answer.status = status;
    answer.retry_after = std::to_string(wait.count());
    answer.wait_refused = wait;
    return answer;
}

// The answer is a 200 with the given body, text/html unless another content type is passed (an
// empty one is allowed), and an optional Refresh header value.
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
    // Every call records its address in *asked before the lookup, so asked counts each request
    // made, found or not. An address missing from the table answers as a connect failure, which
    // the reasons below read as "could not connect". The caller's vector must outlive the fetcher.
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
    // A 3xx with a Location is a redirect, except a 305. An empty Location or a 200 is none. A
    // Refresh of "0;url=" is a hop, while "5" or "junk" is not. A meta refresh counts when the
    // type is text/html or empty (even after leading space), not text/plain. Targets come back as
    // written, e.g. "/x", not yet resolved.
    const std::pair<HopAnswer, std::optional<HopTarget>> rows[] = {
        {moved("/x", 301), HopTarget{"/x", "redirect"}},
        {moved("/x", 308), HopTarget{"/x", "redirect"}},
        {moved("", 302), std::nullopt},
        {moved("/x", 200), std::nullopt},  // a Location on a 200 is no redirect
        {moved("/x", 305), std::nullopt},  // a proxy to use, no page
        {ok("", "", "0;url=/r"), HopTarget{"/r", "refresh"}},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)"), HopTarget{"/m", "meta"}},
        {ok(R"(<meta http-equiv="refresh" content="0;url=/m">)", "text/plain"), std::nullopt},
        {ok(R"( <meta http-equiv="refresh" content="0;url=/m">)", ""), HopTarget{"/m", "meta"}},
        {ok("", "", "5"), std::nullopt},
        {ok("", "", "junk"), std::nullopt},
    };
    for (const auto& [answer, target] : rows) {
        // The trace shows only the status, and several rows share 200, so a failing row is told
        // apart by the expectation's own values.
        SCOPED_TRACE(answer.status);
        EXPECT_EQ(hop_target(answer), target);
    }
    // The same meta refresh that is a hop on a 200 is none on a 404.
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
    // The final page is a hop too, hence four. Each hop's location keeps its target as written
    // ("//b.test/z"), not resolved.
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
        {.name = "loop to itself",
         .answers = {{"http://a.test/", moved("/")}},
         .max_hops = 20,
         .reason = "redirect loop",
         .requests = 1},
        {.name = "loop of two",
         .answers = {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("http://a.test/")}},
         .max_hops = 20,
         .reason = "at hop 2 (http://a.test/b): redirect loop",
         .requests = 2},
        {.name = "too many",
         .answers = {{"http://a.test/", moved("/1")},
                     {"http://a.test/1", moved("/2")},
                     {"http://a.test/2", moved("/3")}},
         .max_hops = 2,
         .reason = "at hop 3 (http://a.test/2): too many redirects",
         .requests = 3},
        {.name = "ftp",
         .answers = {{"http://a.test/", moved("ftp://a.test/f")}},
         .max_hops = 20,
         .reason = "refused scheme (ftp)",
         .requests = 1},
        {.name = "javascript",
         .answers = {{"http://a.test/", moved("javascript:alert(1)")}},
         .max_hops = 20,
         .reason = "refused scheme (javascript)",
         .requests = 1},
        // Past the first request, a reason names its hop.
        {.name = "unreachable hop",
         .answers = {{"http://a.test/", moved("http://b.test/")}},
         .max_hops = 20,
         .reason = "at hop 2 (http://b.test/): could not connect",
         .requests = 2},
        {.name = "unreachable hop with a long address",
         .answers = {{"http://a.test/", moved("/" + std::string(300, 'p'))}},
         .max_hops = 20,
         .reason = "at hop 2 (http://a.test/" + std::string(239, 'p') + "...): could not connect",
         .requests = 2},
        {.name = "ftp at the second hop",
         .answers = {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("ftp://a.test/f")}},
         .max_hops = 20,
         .reason = "at hop 2 (http://a.test/b): refused scheme (ftp)",
         .requests = 2},
        // A target holding a control character is no address, however it would parse.
        {.name = "escape in a Location",
         .answers = {{"http://a.test/", moved("/b")}, {"http://a.test/b", moved("/c\x1b[2J")}},
         .max_hops = 20,
         .reason = "at hop 2 (http://a.test/b): redirect address holds a control character",
         .requests = 2},
        {.name = "tab in a Location",
         .answers = {{"http://a.test/", moved("/a\tb")}},
         .max_hops = 20,
         .reason = "redirect address holds a control character",
         .requests = 1},
        {.name = "DEL in a Location",
         .answers = {{"http://a.test/", moved("/a\x7f")}},
         .max_hops = 20,
         .reason = "redirect address holds a control character",
         .requests = 1},
        {.name = "bidirectional override in a Location",
         .answers = {{"http://a.test/", moved("/a\xe2\x80\xae")}},
         .max_hops = 20,
         .reason = "redirect address holds a control character",
         .requests = 1},
        // A byte that is no UTF-8 is no character: another encoding's byte, asked as it is.
        {.name = "raw C1-range byte in a Location",
         .answers = {{"http://a.test/", moved("/a\x9b")}},
         .max_hops = 20,
         .reason = "at hop 2 (http://a.test/a%9B): could not connect",
         .requests = 2},
        {.name = "bell in a Refresh",
         .answers = {{"http://a.test/", ok("", "", "0;url=/x\x07")}},
         .max_hops = 20,
         .reason = "redirect address holds a control character",
         .requests = 1},
        {.name = "C1 in a meta refresh",
         .answers = {{"http://a.test/",
                      ok("<meta http-equiv=\"refresh\" content=\"0;url=/x\xc2\x9b\">")}},
         .max_hops = 20,
         .reason = "redirect address holds a control character",
         .requests = 1},
        {.name = "bad target",
         .answers = {{"http://a.test/", moved("http://[::1/")}},
         .max_hops = 20,
         .reason = "invalid redirect address",
         .requests = 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome =
            follow_chain("http://a.test/", row.max_hops, scripted(row.answers, &asked));
        // On every failure the result is empty, whatever the chain reached.
        EXPECT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error, row.reason);
        EXPECT_EQ(asked.size(), row.requests);
        // A failed chain keeps what it learnt: every hop made, the last address reached.
        ASSERT_EQ(outcome.hops.size(), row.requests);
        // last is the final address actually asked. The empty case covers a chain that asked
        // nothing, though every row here asks at least once.
        EXPECT_EQ(outcome.last, asked.empty() ? "" : asked.back());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(outcome.hops[i].url, asked[i]);
        }
    }
}

// Every way a chain can end after its first request names the hop it ended at, and keeps
// the hops so far, their answers and the last address reached.
TEST(FollowChainTest, APartialChainKeepsItsHopsAndNamesTheHop) {
    // A timeout answer has no status, so the rows expect 0 for it.
    HopAnswer timed_out;
    timed_out.failure = TransferFailure::timeout;
    HopAnswer gone = ok("gone");
    gone.status = 410;
    struct Row {
        const char* name;
        HopAnswer third;  // the answer at http://a.test/2
        bool fail_status;
        std::string reason;
        int status;  // of the last answer
    };
    const Row rows[] = {
        {.name = "no response",
         .third = timed_out,
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): timed out",
         .status = 0},
        {.name = "error page with fail",
         .third = gone,
         .fail_status = true,
         .reason = "at hop 3 (http://a.test/2): HTTP 410",
         .status = 410},
        {.name = "loop",
         .third = moved("/1", 301),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): redirect loop",
         .status = 301},
        {.name = "refused scheme",
         .third = moved("mailto:x@a.test"),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): refused scheme (mailto)",
         .status = 302},
        {.name = "invalid target",
         .third = moved("http://[::1/"),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): invalid redirect address",
         .status = 302},
        {.name = "control in target",
         .third = moved("/\x1b"),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): redirect address holds a control character",
         .status = 302},
        {.name = "too many",
         .third = moved("/3"),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): too many redirects",
         .status = 302},
        {.name = "two different Locations",
         .third = two_locations("/3"),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): two different Location headers",
         .status = 302},
        {.name = "rate limited",
         .third = moved("", 429),
         .fail_status = false,
         .reason = "rate limited (HTTP 429) at hop 3",
         .status = 429},
        {.name = "asked to wait too long",
         .third = asked_to_wait(503, std::chrono::seconds(120)),
         .fail_status = false,
         .reason = "at hop 3 (http://a.test/2): asked to wait 120 s",
         .status = 503},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome = follow_chain(
            "http://a.test/", ChainRules{.max_hops = 2, .fail_status = row.fail_status},
            scripted({{"http://a.test/", moved("/1")},
                      {"http://a.test/1", moved("/2", 307)},
                      {"http://a.test/2", row.third}},
                     &asked));
        EXPECT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error, row.reason);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.last, "http://a.test/2");
        // Three hops every time: the hop that ended the chain was requested, so it is listed with
        // its own status.
        ASSERT_EQ(outcome.hops.size(), 3U);
        EXPECT_EQ(outcome.hops[0].url, "http://a.test/");
        EXPECT_EQ(outcome.hops[1].status, 307);
        EXPECT_EQ(outcome.hops[1].kind, "redirect");
        EXPECT_EQ(outcome.hops[2].url, "http://a.test/2");
        EXPECT_EQ(outcome.hops[2].status, row.status);
    }
    // A start that cannot be asked: no hop made, no address reached.
    std::vector<std::string> asked;
    // gopher is refused before any request, so nothing is listed, nothing is reached and the
    // fetcher is never called.
    const LinkOutcome unasked = follow_chain("gopher://a.test/", 20, scripted({}, &asked));
    EXPECT_EQ(unasked.error, "refused scheme (gopher)");
    EXPECT_TRUE(unasked.hops.empty());
    EXPECT_EQ(unasked.last, "");
    EXPECT_TRUE(asked.empty());
}

// With fail_status a final page of 400 or more is a failure; the record keeps its status.
// A server that sets a cookie on its answers: each row's answer for an address and the
// cookies the request carried, and the cookie state the client holds after it.
struct CookieServer {
    // Each answer is keyed by an address plus the cookies its request carried. cookies_after is
    // the state the client holds once that answer is in.
    struct Answer {
        HopAnswer answer;
        std::string cookies_after;
    };
    std::map<std::pair<std::string, std::string>, Answer> answers;
};

HopFetcher with_cookies(CookieServer server, std::vector<std::string>* asked) {
    // The lambda is not mutable, so the cookie state lives behind a shared_ptr that its const call
    // operator can still write through. Copies of the fetcher share it. A miss leaves the cookies
    // unchanged and answers as a connect failure. A hit moves the state to cookies_after and
    // reports it in answer.cookies.
    auto cookies = std::make_shared<std::string>();
    return [server = std::move(server), cookies, asked](const std::string& url) {
        asked->push_back(url);
        const auto found = server.answers.find({url, *cookies});
        if (found == server.answers.end()) {
            HopAnswer refused;
            refused.failure = TransferFailure::connect;
            return refused;
        }
        *cookies = found->second.cookies_after;
        HopAnswer answer = found->second.answer;
        answer.cookies = *cookies;
        return answer;
    };
}

TEST(FollowChainTest, AnAddressSeenAgainIsALoopOnlyWithTheSameCookies) {
    struct Row {
        const char* name;
        CookieServer server;
        std::string result;
        std::string reason;
        std::size_t requests;
    };
    const std::string a = "http://a.test/";
    const std::string b = "http://a.test/b";
    // Traced against the rows, a target is a loop when it and the cookies now held match an
    // earlier request. (a, c=1) after asking (a, "") is new. (a, c=1) after asking (a, c=1)
    // repeats at hop 2. (b, c=1) repeats at hop 3. With no cookies, (a, "") repeats at hop 2.
    // Ever-new cookies end only at max_hops 2.
    const Row rows[] = {
        {.name = "set a cookie and reload",
         .server = {{{{a, ""}, {moved("/"), "c=1"}}, {{a, "c=1"}, {ok(), "c=1"}}}},
         .result = a,
         .reason = "",
         .requests = 2},
        {.name = "set the same cookie and reload for ever",
         .server = {{{{a, ""}, {moved("/"), "c=1"}}, {{a, "c=1"}, {moved("/"), "c=1"}}}},
         .result = "",
         .reason = "at hop 2 (http://a.test/): redirect loop",
         .requests = 2},
        {.name = "a loop of two after the cookie",
         .server = {{{{a, ""}, {moved("/b"), "c=1"}},
                     {{b, "c=1"}, {moved("/"), "c=1"}},
                     {{a, "c=1"}, {moved("/b"), "c=1"}}}},
         .result = "",
         .reason = "at hop 3 (http://a.test/): redirect loop",
         .requests = 3},
        {.name = "a new cookie at every reload is bounded by the hops",
         .server = {{{{a, ""}, {moved("/"), "c=1"}},
                     {{a, "c=1"}, {moved("/"), "c=2"}},
                     {{a, "c=2"}, {moved("/"), "c=3"}},
                     {{a, "c=3"}, {moved("/"), "c=4"}}}},
         .result = "",
         .reason = "at hop 3 (http://a.test/): too many redirects",
         .requests = 3},
        {.name = "no cookies: back to the start is a loop",
         .server = {{{{a, ""}, {moved("/b"), ""}}, {{b, ""}, {moved("/"), ""}}}},
         .result = "",
         .reason = "at hop 2 (http://a.test/b): redirect loop",
         .requests = 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome = follow_chain(a, 2, with_cookies(row.server, &asked));
        EXPECT_EQ(outcome.result, row.result);
        // error is optional and is unset on success, so an empty reason in a row means the chain
        // ended without one.
        EXPECT_EQ(outcome.error.value_or(""), row.reason);
        EXPECT_EQ(asked.size(), row.requests);
    }
}

TEST(FollowChainTest, FailStatusMakesAnErrorPageAFailure) {
    std::vector<std::string> asked;
    HopAnswer gone = ok("gone");
    gone.status = 404;
    // The same fetcher serves both calls below, so asked accumulates across them and is not
    // checked.
    const auto fetch =
        scripted({{"http://a.test/", moved("/gone")}, {"http://a.test/gone", gone}}, &asked);
    // Without fail_status, a 404 final page is still the result.
    const LinkOutcome counted = follow_chain("http://a.test/", 20, fetch);
    EXPECT_EQ(counted.result, "http://a.test/gone");
    EXPECT_FALSE(counted.error);
    const LinkOutcome failed =
        follow_chain("http://a.test/", ChainRules{.max_hops = 20, .fail_status = true}, fetch);
    // With fail_status, that same page is a failure: the result is empty, while its status and
    // both hops are kept.
    EXPECT_EQ(failed.result, "");
    EXPECT_EQ(failed.error, "at hop 2 (http://a.test/gone): HTTP 404");
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.hops.size(), 2U);
}

using test::MovedClock;

// The input's time runs across hops: a chain of slow hops ends when it is used up, and a
// request that timed out against it says so.
TEST(FollowChainTest, TheDeadlineBoundsTheWholeChain) {
    using std::chrono::milliseconds;
    // MovedClock time moves only when the test adds to it. This deadline is 1000 ms from the
    // clock's time at construction.
    const InputDeadline deadline(milliseconds(1000), &MovedClock::now);
    int requests = 0;
    // As the run's fetcher: a hop the time ran out before is not asked.
    const HopFetcher slow = [&](const std::string& url) {
        if (deadline.passed()) {
            return out_of_time("GET");
        }
        ++requests;
        MovedClock::time += milliseconds(600);
        return moved(url + "x");
    };
    const LinkOutcome outcome =
        follow_chain("http://a.test/", ChainRules{.max_hops = 20, .deadline = &deadline}, slow);
    // The time ran out between two requests: the hop not made is named, not listed.
    EXPECT_EQ(outcome.error, "at hop 3 (http://a.test/xx): timed out after 1 s");
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(outcome.hops.size(), 2U);
    EXPECT_EQ(outcome.last, "http://a.test/x");
    // Nor is a first hop never asked.
    const LinkOutcome unasked = first_hop("http://a.test/", false, slow, {.deadline = &deadline});
    EXPECT_EQ(unasked.error, "timed out after 1 s");
    EXPECT_TRUE(unasked.hops.empty());
    EXPECT_EQ(requests, 2);

    // A request that ran into the deadline (or came within kDeadlineSlack of it) was cut by
    // the input's time, not its own.
    for (const milliseconds short_of_it : {milliseconds(0), kDeadlineSlack - milliseconds(1)}) {
        const InputDeadline short_deadline(milliseconds(1500), &MovedClock::now);
        const HopFetcher stalled = [&](const std::string&) {
            MovedClock::time += short_deadline.remaining() - short_of_it;
            HopAnswer answer;
            answer.failure = TransferFailure::timeout;
            return answer;
        };
        EXPECT_EQ(first_hop("http://a.test/", false, stalled, {.deadline = &short_deadline}).error,
                  "timed out after 1.5 s");
    }
    // A request's own timeout, before the deadline, keeps its own words.
    const InputDeadline long_deadline(milliseconds(60000), &MovedClock::now);
    const HopFetcher timed_out = [](const std::string&) {
        HopAnswer answer;
        answer.failure = TransferFailure::timeout;
        return answer;
    };
    EXPECT_EQ(first_hop("http://a.test/", false, timed_out, {.deadline = &long_deadline}).error,
              "timed out");
}

// The code is wrapped in a minimal HTML page whose only content is one script element.
std::string script_page(std::string_view code) {
    return "<html><script>" + std::string(code) + "</script></html>";
}

TEST(HopTargetTest, AScriptRelocationWithOneWebTarget) {
    struct Row {
        const char* name;
        HopAnswer answer;
        std::optional<HopTarget> target;
        HopReading reading = {.page = "http://a.test/p/q"};
    };
    const HopTarget next{"http://a.test/p/next", "script"};
    const Row rows[] = {
        {.name = "relative", .answer = ok(script_page("location.href = 'next'")), .target = next},
        {.name = "the same target twice",
         .answer = ok(script_page("location = 'next'; top.location = '/p/next'")),
         .target = next},
        {.name = "two targets",
         .answer = ok(script_page("location = 'next'; location.replace('/other')")),
         .target = std::nullopt},
        {.name = "javascript:",
         .answer = ok(script_page("location.href = 'javascript:go()'")),
         .target = std::nullopt},
        {.name = "data:",
         .answer = ok(script_page("location.href = 'data:text/html,<p>x'")),
         .target = std::nullopt},
        {.name = "a web target beside a javascript: one",
         .answer = ok(script_page("location = 'next'; location = 'JavaScript:x'")),
         .target = std::nullopt},
        {.name = "ftp:",
         .answer = ok(script_page("location.assign('ftp://a.test/f')")),
         .target = std::nullopt},
        {.name = "protocol-relative",
         .answer = ok(script_page("location.assign('//b.test/x')")),
         .target = HopTarget{"http://b.test/x", "script"}},
        {.name = "a tab in the target",
         .answer = ok(script_page("location = 'ne\txt'")),
         .target = std::nullopt},
        {.name = "turned off",
         .answer = ok(script_page("location = 'next'")),
         .target = std::nullopt,
         .reading = {.page = "http://a.test/p/q", .script = false}},
        {.name = "not HTML",
         .answer = ok(script_page("location = 'next'"), "text/plain"),
         .target = std::nullopt},
        {.name = "the meta refresh first",
         .answer =
             ok(R"(<meta http-equiv="refresh" content="0;url=/m">)" + script_page("location='x'")),
         .target = HopTarget{"/m", "meta"}},
        {.name = "no page: compared as written",
         .answer = ok(script_page("location = '/x'; location = 'x'")),
         .target = std::nullopt,
         .reading = {}},
        {.name = "no page: as written",
         .answer = ok(script_page("location = 'x'")),
         .target = HopTarget{"x", "script"},
         .reading = {}},
        {.name = "no page: javascript:",
         .answer = ok(script_page("location = 'javascript:x'")),
         .target = std::nullopt,
         .reading = {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hop_target(row.answer, row.reading), row.target);
    }
    // A 404 carrying the same script is no hop, even with a page to resolve against.
    HopAnswer not_found = ok(script_page("location = 'next'"));
    not_found.status = 404;
    EXPECT_EQ(hop_target(not_found, {.page = "http://a.test/"}), std::nullopt);
}

TEST(FollowChainTest, ScriptHopsAndTheFinalPagesCanonical) {
    const std::map<std::string, HopAnswer> answers = {
        {"http://a.test/s", moved("/page")},
        {"http://a.test/page", ok(script_page("window.location.replace(\"/final?x=1\");"))},
        {"http://a.test/final?x=1", ok(R"(<link rel="canonical" href="/c/final">)")},
    };
    std::vector<std::string> asked;
    const LinkOutcome outcome = follow_chain("http://a.test/s", 20, scripted(answers, &asked));
    EXPECT_EQ(outcome.result, "http://a.test/final?x=1");
    EXPECT_EQ(outcome.canonical, "http://a.test/c/final");
    ASSERT_EQ(outcome.hops.size(), 3U);
    EXPECT_EQ(outcome.hops[1].kind, "script");
    EXPECT_EQ(outcome.hops[1].location, "http://a.test/final?x=1");

    // With canonical on, the canonical address replaces the final one as the result.
    const LinkOutcome canonical =
        follow_chain("http://a.test/s", ChainRules{.canonical = true}, scripted(answers, &asked));
    EXPECT_EQ(canonical.result, "http://a.test/c/final");

    // With scripts off, the chain ends at /page with two hops. /page has no canonical of its own,
    // so the canonical is empty.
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
        EXPECT_EQ(outcome.result, row.canonical.empty() ? "http://a.test/d/p" : row.canonical);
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

// Every way the first hop fails keeps the one request made and its answer.
TEST(FirstHopTest, AFailureKeepsTheRequestMade) {
    HopAnswer refused;
    refused.failure = TransferFailure::connect;
    HopAnswer gone = moved("/elsewhere", 410);
    struct Row {
        const char* name;
        HopAnswer answer;
        bool fail_status;
        std::string reason;
        int status;
    };
    const Row rows[] = {
        {.name = "no response",
         .answer = refused,
         .fail_status = false,
         .reason = "could not connect",
         .status = 0},
        {.name = "no Location",
         .answer = ok(),
         .fail_status = false,
         .reason = "no redirect (HTTP 200)",
         .status = 200},
        {.name = "3xx without one",
         .answer = moved("", 303),
         .fail_status = false,
         .reason = "HTTP 303 without a Location",
         .status = 303},
        {.name = "error status with --fail",
         .answer = gone,
         .fail_status = true,
         .reason = "HTTP 410 at http://a.test/",
         .status = 410},
        {.name = "control in the Location",
         .answer = moved("/\x07"),
         .fail_status = false,
         .reason = "redirect address holds a control character",
         .status = 302},
        {.name = "no address",
         .answer = moved("http://[::1/"),
         .fail_status = false,
         .reason = "invalid redirect address",
         .status = 302},
        {.name = "a 305",
         .answer = moved("http://proxy.test:3128/", 305),
         .fail_status = false,
         .reason = "no redirect (HTTP 305)",
         .status = 305},
        {.name = "two different Locations",
         .answer = two_locations("/a"),
         .fail_status = false,
         .reason = "two different Location headers",
         .status = 302},
        {.name = "a 429",
         .answer = moved("/later", 429),
         .fail_status = false,
         .reason = "rate limited (HTTP 429) at hop 1",
         .status = 429},
        {.name = "asked to wait too long",
         .answer = asked_to_wait(429, std::chrono::seconds(3600)),
         .fail_status = false,
         .reason = "asked to wait 3600 s",
         .status = 429},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        const LinkOutcome outcome =
            first_hop("http://a.test/", false, scripted({{"http://a.test/", row.answer}}, &asked),
                      {.fail_status = row.fail_status});
        EXPECT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error, row.reason);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.last, "http://a.test/");
        ASSERT_EQ(outcome.hops.size(), 1U);
        EXPECT_EQ(outcome.hops[0].url, "http://a.test/");
        EXPECT_EQ(outcome.hops[0].status, row.status);
    }
    // A link that cannot be asked at all: nothing was requested, nothing reached.
    std::vector<std::string> asked;
    // ftp is refused before asking, so no hop is made and no address is reached.
    const LinkOutcome unasked = first_hop("ftp://a.test/", false, scripted({}, &asked));
    EXPECT_TRUE(unasked.hops.empty());
    EXPECT_EQ(unasked.last, "");
    EXPECT_TRUE(asked.empty());
}

// A timed-out request says which of its bounds ended it, from the --timeout seconds.
TEST(FailureReasonTest, ATimeoutNamesItsBound) {
    using std::chrono::milliseconds;
    // The timeout is the --timeout value in milliseconds. Silence uses it as is (250 ms gives 0.25
    // s), the whole request 4 × (250 ms gives 1 s) and connect 2 × (1 ms gives 0.002 s). At 0 the
    // bound is left out. Failures that are not timeouts ignore the value.
    const std::tuple<TransferFailure, milliseconds, std::string> rows[] = {
        {TransferFailure::silence, milliseconds(15000), "timed out (no data for 15 s)"},
        {TransferFailure::timeout, milliseconds(15000), "timed out (60 s for the whole request)"},
        {TransferFailure::connect_timeout, milliseconds(15000), "connect timed out (30 s)"},
        {TransferFailure::silence, milliseconds(250), "timed out (no data for 0.25 s)"},
        {TransferFailure::timeout, milliseconds(250), "timed out (1 s for the whole request)"},
        {TransferFailure::connect_timeout, milliseconds(1), "connect timed out (0.002 s)"},
        {TransferFailure::silence, milliseconds(0), "timed out (no data)"},
        {TransferFailure::timeout, milliseconds(0), "timed out"},
        {TransferFailure::connect, milliseconds(15000), "could not connect"},
        {TransferFailure::not_http, milliseconds(15000), "not an HTTP reply"},
        {TransferFailure::too_many_files, milliseconds(15000), "too many open files"},
    };
    for (const auto& [failure, timeout, reason] : rows) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(failure_reason(failure, timeout), reason);
    }
    HopAnswer silent;
    silent.failure = TransferFailure::silence;
    std::vector<std::string> asked;
    // The same wording passes through follow_chain: a 5000 ms timeout and silence at the second
    // request give "no data for 5 s" behind the hop prefix.
    EXPECT_EQ(follow_chain(
                  "http://a.test/", ChainRules{.timeout = milliseconds(5000)},
                  scripted({{"http://a.test/", moved("/1")}, {"http://a.test/1", silent}}, &asked))
                  .error,
              "at hop 2 (http://a.test/1): timed out (no data for 5 s)");
}

TEST(FirstHopTest, ReasonsWithoutAnAddress) {
    std::vector<std::string> asked;
    HopAnswer missing = moved("", 302);
    HopAnswer gone = moved("/elsewhere", 404);
    // Three first links: a 302 with an empty Location, a 404 with a Location, and a Location
    // holding ESC and BEL.
    const auto fetch = scripted({{"http://a.test/302", missing},
                                 {"http://a.test/404", gone},
                                 {"http://a.test/esc", moved("/x\x1b]0;t\x07")}},
                                &asked);
    EXPECT_EQ(first_hop("http://a.test/302", false, fetch).error, "HTTP 302 without a Location");
    // Not even --raw prints a Location holding a control character.
    EXPECT_EQ(first_hop("http://a.test/esc", true, fetch).error,
              "redirect address holds a control character");
    EXPECT_EQ(first_hop("http://a.test/esc", false, fetch).error,
              "redirect address holds a control character");
    // Without fail_status, a 404 with a Location is still a redirect, and its target becomes the
    // result.
    EXPECT_EQ(first_hop("http://a.test/404", false, fetch).result, "http://a.test/elsewhere");
    // With fail_status, the same 404 is a failure whose reason names the address asked.
    EXPECT_EQ(first_hop("http://a.test/404", false, fetch, {.fail_status = true}).error,
              "HTTP 404 at http://a.test/404");
}

}  // namespace
}  // namespace brevora::cli
