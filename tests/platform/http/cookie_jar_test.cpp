// One client's cookies through libcurl's engine: what a jar carries from one exchange to
// the next, what it never carries (to another jar, to a request without one, over a handle
// kept between clients), and how two jars compare.

#include "platform/http/cookie_jar.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/http/curl_handles.h"
#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"

namespace brevora::curl {
namespace {

// Each test gets a fresh local server. Each named route answers with one Set-Cookie variant, and
// every other path gets a bare 200, so a request to a plain path shows only what the jar itself
// sends.
class CookieJarTest : public testing::Test {
protected:
    CookieJarTest() {
        server.route("/set", test::TestServer::reply("200 OK", "Set-Cookie: session=abc\r\n"));
        server.route("/set-hidden",
                     test::TestServer::reply("200 OK", "Set-Cookie: hidden=1; HttpOnly\r\n"));
        server.route("/set-path",
                     test::TestServer::reply("200 OK", "Set-Cookie: deep=1; Path=/a\r\n"));
        server.route("/set-elsewhere",
                     test::TestServer::reply("200 OK", "Set-Cookie: far=1; Domain=other.test\r\n"));
        server.route("/forget",
                     test::TestServer::reply("200 OK",
                                             "Set-Cookie: session=gone; Expires=Thu, 01 Jan 1970 "
                                             "00:00:00 GMT\r\n"));
        server.route(
            "/redirect-setting",
            test::TestServer::reply("302 Found", "Set-Cookie: hop=1\r\nLocation: /plain\r\n"));
        server.route("*", test::TestServer::reply("200 OK"));
    }

    // Performs one GET on the path with the given jar attached; passing nullptr makes the request
    // with no jar at all.
    TransferResult get(const std::string& path, CookieJar* jar) {
        TransferRequest request;
        request.url = server.url(path);
        request.cookies = jar;
        return perform(request);
    }

    // The Cookie line the request for this path sent; nothing when it sent none.
    std::optional<std::string> sent(const std::string& path, CookieJar* jar) {
        get(path, jar);
        // The server's most recent request is the one get just made, because each test runs its
        // exchanges one after another.
        return server.last_request()->header("Cookie");
    }

    test::TestServer server;
};

TEST_F(CookieJarTest, CarriesWhatAnAnswerSetToTheNextRequestOfTheSameJarOnly) {
    CookieJar jar;
    // The cookie arrives in the answer, after the request went out, so this request carries no
    // Cookie line, yet the jar is filled afterwards.
    EXPECT_EQ(sent("/set", &jar), std::nullopt);
    EXPECT_FALSE(jar.empty());

    EXPECT_EQ(sent("/plain", &jar), "session=abc");

    CookieJar other;
    // A different jar, and then no jar, both send nothing, so a cookie stays with the jar whose
    // exchange received it.
    EXPECT_EQ(sent("/plain", &other), std::nullopt);
    EXPECT_EQ(sent("/plain", nullptr), std::nullopt);

    // The engine lists an HttpOnly cookie in a form of its own, which it reads back.
    CookieJar hidden;
    get("/set-hidden", &hidden);
    // The HttpOnly cookie comes back as a plain name=value pair, so the engine's own listing of it
    // was read back into a cookie it sends.
    EXPECT_EQ(sent("/plain", &hidden), "hidden=1");
}

TEST_F(CookieJarTest, FollowsTheEnginesRulesForPathsDomainsAndDeletion) {
    CookieJar jar;
    get("/set-path", &jar);
    // Path=/a limits the cookie to paths under /a, so /b gets nothing and /a/x gets it.
    EXPECT_EQ(sent("/b", &jar), std::nullopt);
    EXPECT_EQ(sent("/a/x", &jar), "deep=1");

    CookieJar refused;
    get("/set-elsewhere", &refused);
    // A Domain naming a host other than the one that answered is refused outright, so nothing is
    // stored.
    EXPECT_TRUE(refused.empty());

    CookieJar deleted;
    get("/set", &deleted);
    get("/forget", &deleted);
    // An Expires in the past for a name the jar holds deletes that cookie, and with it the only
    // entry, so the jar ends empty.
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(sent("/plain", &deleted), std::nullopt);
}

TEST_F(CookieJarTest, KeepsWhatAnAnswerSetOnARedirectLibcurlFollowed) {
    CookieJar jar;
    // The 302 sets hop=1 and libcurl follows it to /plain within the same exchange. The followed
    // request already carries the cookie, and the jar still holds it for the next exchange.
    EXPECT_EQ(sent("/redirect-setting", &jar), "hop=1");  // on the followed request already
    EXPECT_EQ(sent("/plain", &jar), "hop=1");
}

// An exchange driver as a transfer loop's fiber is one: one handle for every exchange, one
// client after another.
class KeptHandle : public ExchangeDriver {
public:
    // Hands itself to set_exchange_driver on construction and clears it on destruction. handle()
    // always returns the one easy handle it owns, and perform runs curl_easy_perform on whatever
    // handle it is given. Copying is deleted so no second object can clear the driver while this
    // one is still alive.
    KeptHandle() : handle_(curl_easy_init()) { set_exchange_driver(this); }
    ~KeptHandle() override { set_exchange_driver(nullptr); }
    KeptHandle(const KeptHandle&) = delete;
    KeptHandle& operator=(const KeptHandle&) = delete;
    CURL* handle() override { return handle_.get(); }
    CURLcode perform(CURL* handle) override { return curl_easy_perform(handle); }

private:
    EasyHandle handle_;
};

TEST_F(CookieJarTest, AHandleKeptBetweenClientsCarriesNoCookieFromOneToTheNext) {
    // Lives for the whole test, so every exchange below goes through this driver and its single
    // handle.
    const KeptHandle kept;
    CookieJar first;
    get("/set", &first);
    ASSERT_EQ(sent("/plain", &first), "session=abc");

    CookieJar second;
    // The handle has just sent first's cookie, yet a second jar and a jar-less request must both
    // send no Cookie line.
    EXPECT_EQ(sent("/plain", &second), std::nullopt);
    EXPECT_EQ(sent("/plain", nullptr), std::nullopt);

    // Nor does an exchange without a jar leave one on the handle.
    get("/set", nullptr);
    EXPECT_EQ(sent("/plain", &second), std::nullopt);
    EXPECT_EQ(sent("/plain", &first), "session=abc");
}

// Fills a jar from raw cookie lines through replace, passing 1000 as the time against which expiry
// is judged; the expired-by-then rows below depend on it.
CookieJar jar_of(std::vector<std::string> lines) {
    CookieJar jar;
    jar.replace(std::move(lines), 1000);
    return jar;
}

TEST(CookieJarStateTest, ComparesTheCookiesNotTheirOrderOrExpiry) {
    // Lines use the seven tab-separated fields of libcurl's cookie listing. a_later differs from a
    // only in the expiry field, a_changed only in the value, and b only in the name and value.
    const std::string a = "a.test\tFALSE\t/\tFALSE\t0\tone\t1";
    const std::string a_later = "a.test\tFALSE\t/\tFALSE\t1999999999\tone\t1";
    const std::string a_changed = "a.test\tFALSE\t/\tFALSE\t0\tone\t2";
    const std::string b = "a.test\tFALSE\t/\tFALSE\t0\ttwo\t2";
    struct Row {
        const char* name;
        std::vector<std::string> left;
        std::vector<std::string> right;
        bool same;
    };
    // Expiry never makes two states differ by itself, but a cookie already expired at time 1000 is
    // left out of the state: expiry 1000 counts as gone and 1001 as kept. Lines of too few fields
    // still compare by their text.
    const Row rows[] = {
        {.name = "both empty", .left = {}, .right = {}, .same = true},
        {.name = "order", .left = {a, b}, .right = {b, a}, .same = true},
        {.name = "expiry", .left = {a}, .right = {a_later}, .same = true},
        {.name = "value", .left = {a}, .right = {a_changed}, .same = false},
        {.name = "one more", .left = {a}, .right = {a, b}, .same = false},
        {.name = "none against one", .left = {}, .right = {a}, .same = false},
        {.name = "a line of fewer fields", .left = {"odd"}, .right = {"odd"}, .same = true},
        {.name = "fewer fields differ", .left = {"odd"}, .right = {"even"}, .same = false},
        {.name = "expired by then",
         .left = {a, "a.test\tFALSE\t/\tFALSE\t1000\tgone\t1"},
         .right = {a},
         .same = true},
        {.name = "not yet expired",
         .left = {a, "a.test\tFALSE\t/\tFALSE\t1001\tkept\t1"},
         .right = {a},
         .same = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The states are only compared for equality, never read. An empty jar's state is the empty
        // string.
        EXPECT_EQ(jar_of(row.left).state() == jar_of(row.right).state(), row.same);
    }
    EXPECT_EQ(CookieJar().state(), "");
}

TEST(CookieJarStateTest, KeepsAtMostItsBoundOfCookies) {
    std::vector<std::string> lines;
    // Five lines past kMaxJarCookies, each with a distinct name c0, c1 and so on, so no two lines
    // name the same cookie.
    for (std::size_t i = 0; i < kMaxJarCookies + 5; ++i) {
        lines.push_back("a.test\tFALSE\t/\tFALSE\t0\tc" + std::to_string(i) + "\t1");
    }
    const CookieJar jar = jar_of(lines);
    // The jar keeps exactly the first kMaxJarCookies lines, in the order given, and drops the last
    // five.
    EXPECT_EQ(jar.lines().size(), kMaxJarCookies);
    lines.resize(kMaxJarCookies);
    EXPECT_EQ(jar.lines(), lines);
}

}  // namespace
}  // namespace brevora::curl
