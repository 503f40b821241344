/*
 * Drives the shown main window in the test process: the resolve command against a local TestServer
 * that answers with redirects, and the generate command against three local servers, one per
 * service, the Sina one speaking TLS with a certificate from the shared test authority. Each test
 * fills controls by name, clicks or calls the command, then checks the control texts, the requests
 * each server saw and that the busy cursor is gone. The window must be shown before any control is
 * read or written.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "app/generate_command.h"
#include "app/main_window_design.h"
#include "platform/http/winhttp.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/window_toolkit.h"
#include "tests/app/window_driver.h"
#include "tests/support/gbk.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::click;
using test::gbk;
using test::show_page;
using test::TestServer;

// Reads the text property of the control of this name; the write helper below sets it the same
// way.
Text text_of(std::string_view box) {
    return read_control_property(box, TextProperty::text);
}

void set_text(std::string_view box, std::string_view text) {
    write_control_property(box, TextProperty::text, text);
}

// Each test shows the main window and its second page, where the short link box and the Resolve
// button sit.
class ResolveCommandTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::show_main_window());
        show_page(1);
    }
    // The long address box gets "stale" first, so an empty result proves the command emptied it
    // rather than left it alone.
    void resolve(const std::string& short_link) {
        set_text(controls::kShortLink, short_link);
        set_text(controls::kLongAddress, "stale");
        click(controls::kResolve);
    }
    TestServer server;
};

TEST_F(ResolveCommandTest, ShowsTheAddressTheRedirectNames) {
    struct Case {
        const char* name;
        std::string status;
        std::string headers;
        std::string expected;
    };
    // The redirect is reported as sent: a relative Location stays relative, a lower-case header
    // name is still found, and Content-Location is not taken for Location.
    const Case cases[] = {
        {"301", "301 Moved Permanently", "Location: http://long.test/a?b=c\r\n",
         "http://long.test/a?b=c"},
        {"302 to a chain, first hop only", "302 Found", "Location: " + server.url("/next") + "\r\n",
         server.url("/next")},
        {"relative", "302 Found", "Location: /elsewhere\r\n", "/elsewhere"},
        {"lower-case header name", "302 Found", "location: http://lower.test/\r\n",
         "http://lower.test/"},
        {"content-location before location", "302 Found",
         "Content-Location: /wrong\r\nLocation: http://right.test/\r\n", "http://right.test/"},
        {"no redirect", "200 OK", "Content-Type: text/html\r\n", ""},
    };
    // "/next" redirects again, so following the chain would add a request; the count of one per
    // case shows only the first hop is asked.
    server.route("/next", TestServer::reply("302 Found", "Location: /again\r\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/s", TestServer::reply(c.status, c.headers, "body"));
        // Requests are cleared for each case, so the count below is that case's alone.
        server.clear_requests();
        resolve(server.url("/s"));
        EXPECT_EQ(text_of(controls::kLongAddress), c.expected);
        EXPECT_EQ(text_of(controls::kShortLink), server.url("/s"));
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(BusyCursor::showing());
    }
}

TEST_F(ResolveCommandTest, EmptiesTheFieldWhenNothingComesBack) {
    // The temporary server is destroyed when this line ends, so its address names a server that no
    // longer runs.
    const std::string refused = TestServer().url("/s");
    const std::string cases[] = {refused, "", " " + server.url("/s"), "file:///etc/passwd",
                                 "not an address"};
    // With this route, the case with a leading space would get a redirect if the link were
    // trimmed; its empty result shows it is not.
    server.route("/s", TestServer::reply("302 Found", "Location: /x\r\n"));
    for (const auto& link : cases) {
        SCOPED_TRACE(link);
        resolve(link);
        EXPECT_EQ(text_of(controls::kLongAddress), "");
    }
}

class GenerateCommandTest : public testing::Test {
protected:
    // Added once for the whole suite, so the Sina server's certificate from the shared authority
    // is accepted.
    static void SetUpTestSuite() {
        winhttp::add_trusted_certificate_authority(test::TestCa::shared().ca_file());
    }
    void SetUp() override {
        ASSERT_TRUE(test::show_main_window());
        // Routes under "*" answer every path, whatever the service appends.
        tencent.route("*", TestServer::reply("200 OK", "", "http://url.cn/T"));
        keyed.route("*", TestServer::reply("200 OK", "", R"({"url":"http://suo.im/K"})"));
        sina.route("*", TestServer::reply("200 OK", "", "scope.short_url = \" http://t.cn/S \""));
        endpoints = {tencent.origin(), sina.origin(), keyed.origin()};
    }
    void generate() { generate_command({endpoints.tencent, endpoints.sina, endpoints.keyed}); }

    struct Endpoints {
        std::string tencent, sina, keyed;
    } endpoints;
    TestServer tencent, keyed;
    TestServer sina{test::TestCa::shared().server()};
};

TEST_F(GenerateCommandTest, SendsTheAddressToTheCheckedServiceOnly) {
    struct Case {
        std::string_view radio;
        std::string expected;
        std::size_t tencent, sina, keyed;
    };
    // The servers are not cleared between cases, so the counts add up: 1,0,0 then 1,1,0, 1,1,1 and
    // 2,1,1 once Tencent is asked again.
    const Case cases[] = {
        {controls::kTencent, "http://url.cn/T", 1, 0, 0},
        {controls::kSina, "http://t.cn/S", 1, 1, 0},
        {controls::kKeyed, "http://suo.im/K", 1, 1, 1},
        {controls::kTencent, "http://url.cn/T", 2, 1, 1},
    };
    // The long address is set as GBK bytes; the Tencent target checked at the end carries its
    // UTF-8 bytes, percent-encoded.
    set_text(controls::kLongUrl, gbk("http://例子.test/很长的地址"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.radio));
        click(c.radio);
        generate();
        EXPECT_EQ(text_of(controls::kShortUrl), c.expected);
        EXPECT_EQ(tencent.requests().size(), c.tencent);
        EXPECT_EQ(sina.requests().size(), c.sina);
        EXPECT_EQ(keyed.requests().size(), c.keyed);
        EXPECT_FALSE(BusyCursor::showing());
    }
    EXPECT_EQ(tencent.last_request()->target,
              "/gettiny?url=http%3A%2F%2F%E4%BE%8B%E5%AD%90.test%2F%E5%BE%88%E9%95%BF%E7%9A%84%E5%"
              "9C%B0%E5%9D%80");
}

TEST_F(GenerateCommandTest, AnEmptyAddressStillAsksAndAnEmptyAnswerEmptiesTheField) {
    tencent.route("*", TestServer::reply("200 OK", "", ""));
    set_text(controls::kShortUrl, "stale");
    generate();
    // An empty long address still makes a request, with nothing after "url=".
    EXPECT_EQ(tencent.last_request()->target, "/gettiny?url=");
    EXPECT_EQ(text_of(controls::kShortUrl), "");
}

TEST_F(GenerateCommandTest, AClickDuringTheSinaExchangeRunsNestedAndBothResultsLand) {
    TestServer links;
    links.route("/s", TestServer::reply("302 Found", "Location: http://long.test/\r\n"));
    set_text(controls::kShortLink, links.url("/s"));
    click(controls::kSina);

    bool busy_during_exchange = false;
    // A zero-delay timer fires from the events run inside the Sina exchange, so it sees the busy
    // cursor and starts a nested resolve before generate returns.
    QTimer::singleShot(0, [&] {
        busy_during_exchange = BusyCursor::showing();
        show_page(1);
        click(controls::kResolve);
    });
    generate();
    EXPECT_TRUE(busy_during_exchange);
    EXPECT_EQ(text_of(controls::kLongAddress), "http://long.test/");
    EXPECT_EQ(text_of(controls::kShortUrl), "http://t.cn/S");
    EXPECT_FALSE(BusyCursor::showing());
}

}  // namespace
}  // namespace brevora
