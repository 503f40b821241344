/*
 * Drives the resolve command on page 1 against servers that misbehave, one row per server. A row
 * describes a bad head, a bad body, bad bytes, a redirect or a flawed certificate, with the field
 * text it expects. For each row a Site is started from the row's place and handler, and the
 * short-link field is pointed at it. The click is then timed, and the long-address field and busy
 * cursor are checked. For rows with a big body, peak memory is compared with the level before the
 * click.
 */
#include <gtest/gtest.h>

#include "app/main_window_design.h"
#include "platform/http/http_limits.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/window_toolkit.h"
#include "tests/app/window_driver.h"
#include "tests/net/misbehaving_servers.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::CertificateFlaw;
using test::gbk;
using test::TestServer;
using test::hostile::Place;
using test::hostile::Site;

// A short link whose server misbehaves, resolved through the window: the field shows the
// first hop's Location whole, or nothing.
struct Row {
    std::string name;
    Place place;
    // Left empty for the refused row.
    test::Handler handler;
    bool big_body;
    std::string expected;  // what 还原的长网址 shows
};

// The resolve command's timeouts are fixed at 15 s a phase, so the table holds only servers
// that fail fast: no click may come near one phase's timeout.
constexpr std::chrono::seconds kTimeBound{15};

// Rows that fail later, in the body or the chunking, use this header to expect an empty field even
// though a Location was sent.
constexpr const char* kLongTargetLine = "Location: http://long.test/\r\n";

// A 302 reply whose extra headers follow the Location line.
test::Handler moved(std::string location, std::string extra = {}, std::string body = "moved") {
    return TestServer::reply("302 Found", "Location: " + location + "\r\n" + extra,
                             std::move(body));
}

class MisbehavingLinksTest : public test::hostile::HostileTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::show_main_window());
        // The resolve button and its fields are on page 1.
        test::show_page(1);
    }
};

TEST_F(MisbehavingLinksTest, TheFieldShowsTheWholeLocationOrNothing) {
    namespace hostile = test::hostile;
    // The 90 KiB and 100 KiB Location rows bracket a length limit: the first expects the whole
    // target shown, the second an empty field.
    const std::string long_target = "http://long.test/" + std::string(90 * 1024, 'a');
    // Four times the body cap; far_past_cap >> 20 is the same amount in MiB.
    const std::size_t far_past_cap = 4 * kMaxBodyBytes;
    // Each certificate row expects the redirect's Location shown, whatever the flaw.
    const auto tls_row = [](const char* name, CertificateFlaw flaw) {
        return Row{name, Place::tls(flaw), moved("http://long.test/tls"), false,
                   "http://long.test/tls"};
    };
    std::vector<Row> rows = {
        {"connection refused", Place::refused(), {}, false, ""},
        {"reset during the head", Place::plain(), hostile::reset_in_head(), false, ""},
        {"reset in the body of a redirect", Place::plain(),
         hostile::reset_in_body("302 Found", kLongTargetLine), false, ""},
        {"100 000 header lines", Place::plain(), hostile::many_header_lines(100'000), false, ""},
        {"one header line of 1 MiB", Place::plain(), hostile::long_header_line(1 << 20), false, ""},
        {"Location of 100 KiB", Place::plain(), moved("/" + std::string(100 * 1024, 'a')), false,
         ""},
        {"Location of 90 KiB, shown whole", Place::plain(), moved(long_target), false, long_target},
        {"NUL byte in a header", Place::plain(), hostile::nul_in_header(), false, ""},
        {"invalid GBK and UTF-8 in a header", Place::plain(), hostile::bad_bytes_in_header(), false,
         "/after-bad"},
        {"invalid bytes in the Location", Place::plain(), moved("http://long.test/\x81 \xff"),
         false, gbk("http://long.test/\uFFFD \uFFFD")},
        {"GBK bytes in the Location kept", Place::plain(), moved(gbk("http://long.test/中")), false,
         gbk("http://long.test/中")},
        {"NUL, invalid GBK and UTF-8 in the body", Place::plain(),
         moved("http://long.test/", {}, std::string(hostile::bad_bytes_body())), false,
         "http://long.test/"},
        {"gzip body nobody asked for", Place::plain(), hostile::unasked_gzip(), false, "/gz"},
        {"chunk size not a number", Place::plain(),
         hostile::raw(std::string("HTTP/1.1 302 Found\r\n") + kLongTargetLine +
                      "Transfer-Encoding: chunked\r\n\r\nzz\r\n"),
         false, ""},
        {"redirect to file:, shown, not followed", Place::plain(), moved("file:///etc/passwd"),
         false, "file:///etc/passwd"},
        {"redirect announcing a body past the cap", Place::plain(),
         hostile::announced_body(far_past_cap, "302 Found", kLongTargetLine), true, ""},
        {"redirect with an endless body", Place::plain(),
         hostile::endless_body(far_past_cap >> 20, "302 Found", kLongTargetLine), true, ""},
    };
    for (const auto& [name, flaw] : hostile::kCertificates) {
        rows.push_back(tls_row(name, flaw));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Site site(row.place, row.handler);
        write_control_property(controls::kShortLink, TextProperty::text, site.url("/s"));
        // Prefilled so that a result which leaves the field alone shows up as "stale" instead of
        // the expected text.
        write_control_property(controls::kLongAddress, TextProperty::text, "stale");
        // Taken just before the click as the baseline for the memory check.
        const std::size_t rss_before = hostile::current_rss_bytes();
        // Each click must finish within kTimeBound.
        EXPECT_LT(hostile::wall_time([] { test::click(controls::kResolve); }), kTimeBound);
        EXPECT_EQ(read_control_property(controls::kLongAddress, TextProperty::text), row.expected);
        // The busy cursor must be gone after every row, including failed ones.
        EXPECT_FALSE(BusyCursor::showing());
        if (row.big_body) {
            // Only rows with a big body check peak memory.
            EXPECT_LT(hostile::peak_rss_bytes(), rss_before + hostile::memory_allowance());
        }
    }
}

}  // namespace
}  // namespace brevora
