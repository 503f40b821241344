/*
 * Runs every misbehaving-server row against both HTTP clients. request_object_fetch shows a
 * failure as status 0, an empty body and emptied headers. session_fetch shows one as a numbered
 * status text in GBK. rows() builds a single table, giving each row a Place, a per-phase timeout,
 * a Handler and the expected outcome for each client, and appends one TLS row per certificate case
 * at the end. Each test starts a fresh Site per row, times the call against a hang bound, and
 * checks the memory peak for big-body rows. The HostileTest fixture adds its COM and witness
 * checks after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "net/request_object_fetch.h"
#include "net/session_fetch.h"
#include "platform/http/http_limits.h"
#include "tests/net/misbehaving_servers.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::CertificateFlaw;
using test::gbk;
using test::TestServer;
using test::hostile::Place;

enum class Match {
    exact,   // exactly these bytes
    prefix,  // a prefix of these bytes (what arrived before a slow server was given up)
    cap,     // kMaxBodyBytes of 'x': all that is kept of an endless body
    // Not looked at: how a page in a declared charset is decoded has tests of its own; the
    // row asks only that the call ends soundly and the raw body comes back unchanged.
    unchecked,
};

// What request_object_fetch must give: the body as returned, the status, and a line its
// response headers must hold (none when empty).
struct ObjectWant {
    // With every default in place, as `{}` does in the table, this is the failure outcome: status
    // 0, an empty body matched exactly, and no header line to look for.
    ObjectWant(int status_ = 0, std::string body_ = {}, Match match_ = Match::exact,
               std::string header_line_ = {})
        : status(status_),
          body(std::move(body_)),
          match(match_),
          header_line(std::move(header_line_)) {}
    int status;
    std::string body;
    Match match;
    // Searched for as a substring of the returned headers, so a trailing "\r\n" can pin where the
    // line ends, as in "Content-Encoding: gzip\r\n".
    std::string header_line;
};

// What session_fetch must give: status_text (UTF-8, converted to GBK), the decoded result,
// the raw response_body when it differs from the result, and the location output.
struct SessionWant {
    // The status text and the result are always given. The raw body and location default to "same
    // as the result" and "none".
    SessionWant(std::string status_text_, std::string result_, Match match_ = Match::exact,
                std::optional<std::string> raw_body_ = std::nullopt, std::string location_ = {})
        : status_text(std::move(status_text_)),
          result(std::move(result_)),
          match(match_),
          raw_body(std::move(raw_body_)),
          location(std::move(location_)) {}
    std::string status_text;
    std::string result;
    Match match;
    // nullopt means the raw response_body must equal the result actually returned.
    std::optional<std::string> raw_body;
    // Stays empty for every row except those whose response carries a Location the client reports.
    std::string location;
};

// One server misbehaving, and what each client must make of it.
struct Row {
    std::string name;
    Place place;
    int timeout_seconds;  // each phase of both clients
    bool big_body;        // the memory row: the peak stays within the allowance
    // Empty for the refused row, whose Site never builds a server.
    test::Handler handler;
    ObjectWant object;
    SessionWant session;
};

// The timeout of a row whose server answers soundly in the end: the exchange must complete,
// so a stall on a loaded machine must not flip it. The failing servers keep short ones.
constexpr int kSucceeds = 5;

// Written in UTF-8 and turned into GBK at comparison time. 711 covers failures before any response
// could be read (a refused port, a flawed certificate, an https address on a plain server). 712
// covers an exchange that started but gave no usable response.
constexpr const char* kSendFailed = "711 发送请求失败!";
constexpr const char* kNoResponse = "712 服务器未响应!";

// The longest a call may take: three times the sum of its four phase timeouts. A guard
// against hangs, far above what any row needs.
std::chrono::duration<double> time_bound(int timeout_seconds) {
    // A row timeout of 1 s allows 12 s, and kSucceeds (5 s) allows 60 s.
    return 3 * 4 * std::chrono::seconds(timeout_seconds);
}

std::string_view text_of(const Bytes& bytes) {
    // A view over the bytes without copying. It is valid only while `bytes` lives.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void expect_bytes(std::string_view got, std::string_view want, Match match) {
    switch (match) {
        case Match::exact:
            EXPECT_EQ(got, want);
            break;
        case Match::prefix:
            // The empty string is a prefix of anything, so a client that kept nothing also passes.
            EXPECT_TRUE(want.starts_with(got)) << "not a prefix: " << got;
            break;
        case Match::cap:
            EXPECT_EQ(got.size(), kMaxBodyBytes);
            // Both the exact size and every byte are checked, so a truncated or padded body fails.
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](char c) { return c == 'x'; }));
            break;
        case Match::unchecked:
            break;
    }
}

class MisbehavingServersTest : public test::hostile::HostileTest {
protected:
    // A member rather than a free function so that it can read the fixture's witness port.
    std::vector<Row> rows() const;
};

std::vector<Row> MisbehavingServersTest::rows() const {
    namespace hostile = test::hostile;
    // The ftp: and dict: redirects point here, so any client that follows them shows up in
    // TearDown's witness count.
    const std::string witness_port = std::to_string(witness.port());
    // The same temporary-server trick Site uses: a port that was just freed, on which nothing
    // listens.
    const std::string refused_port = std::to_string(TestServer().port());
    const std::string gzip(hostile::gzip_body());
    const std::string bad_body(hostile::bad_bytes_body());
    // Four times the cap. Shifted right by 20, it becomes whole MiB for endless_body.
    const std::size_t far_past_cap = 4 * kMaxBodyBytes;
    // Each invalid byte after the meta tag is expected to become one U+FFFD: three before the '-'
    // and three after it.
    const std::string utf8_page = "<meta charset=\"utf-8\">\xff\xe4\xb8-\xed\xa0\x80";
    const std::string utf16_page = "<meta charset=\"utf-16\">x";
    // Only the sound certificate gets kSucceeds, since its exchange must complete. Flawed ones
    // fail fast with 2 s and report 711 from the session client.
    const auto tls_row = [](const char* name, CertificateFlaw flaw) {
        return Row{.name = name,
                   .place = Place::tls(flaw),
                   .timeout_seconds = flaw == CertificateFlaw::none ? kSucceeds : 2,
                   .big_body = false,
                   .handler = TestServer::reply("200 OK", "", "tls body"),
                   .object = {200, "tls body"},
                   .session = {flaw == CertificateFlaw::none ? "200 OK" : kSendFailed,
                               flaw == CertificateFlaw::none ? "tls body" : ""}};
    };
    // clang-format off
    std::vector<Row> rows = {
        {.name = "connection refused",
         .place = Place::refused(), .timeout_seconds = 1, .big_body = false,
         .handler = {},
         .object = {}, .session = {kSendFailed, ""}},
        {.name = "reset during the head",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::reset_in_head(),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "reset in the body",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::reset_in_body(),
         .object = {}, .session = {"200 OK", std::string(hostile::kPartialBody)}},
        {.name = "accepts and never answers",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::silent(),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "head one byte a second",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::drip_head(),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "body one byte a second",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::drip_body(),
         .object = {}, .session = {"200 OK", std::string(hostile::kDripBody), Match::prefix}},
        {.name = "100 000 header lines",
         .place = Place::plain(), .timeout_seconds = 2, .big_body = false,
         .handler = hostile::many_header_lines(100'000),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "15 000 header lines, under libcurl's 300 KiB",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::many_header_lines(15'000),
         .object = {200, "", Match::exact, "X-Filler-14999: v"},
         .session = {"200 OK", "", Match::exact, std::nullopt, "/many"}},
        {.name = "10 000 Set-Cookie lines",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::many_cookies(10'000),
         .object = {200, "", Match::exact, "Set-Cookie: c9999=1"}, .session = {"200 OK", ""}},
        {.name = "one header line of 1 MiB",
         .place = Place::plain(), .timeout_seconds = 2, .big_body = false,
         .handler = hostile::long_header_line(1 << 20),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "endless body far past the cap",
         .place = Place::plain(), .timeout_seconds = 2, .big_body = true,
         .handler = hostile::endless_body(far_past_cap >> 20),
         .object = {}, .session = {"200 OK", "", Match::cap}},
        {.name = "body announced past the cap",
         .place = Place::plain(), .timeout_seconds = 2, .big_body = true,
         .handler = hostile::announced_body(far_past_cap),
         .object = {}, .session = {"200 OK", ""}},
        {.name = "no status line (an HTTP/0.9 answer)",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::raw("just a body\r\n"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "status code of eleven digits",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::raw("HTTP/1.1 20000000000 OK\r\nContent-Length: 2\r\n\r\nok"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "page declaring UTF-8, invalid UTF-8 in it",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = TestServer::reply("200 OK", "", utf8_page),
         .object = {200, utf8_page},
         .session = {"200 OK", gbk("<meta charset=\"utf-8\">\uFFFD\uFFFD\uFFFD-\uFFFD\uFFFD\uFFFD"),
                     Match::exact, utf8_page}},
        {.name = "page declaring UTF-16, odd length",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = TestServer::reply("200 OK", "", utf16_page),
         .object = {200, utf16_page}, .session = {"200 OK", "", Match::unchecked, utf16_page}},
        {.name = "page declaring a charset nobody knows",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = TestServer::reply("200 OK", "", "<meta charset=\"x-hostile\">\xff"),
         .object = {200, "<meta charset=\"x-hostile\">\xff"},
         .session = {"200 OK", "<meta charset=\"x-hostile\">\xff"}},
        {.name = "40 000 interim 102 answers",
         .place = Place::plain(), .timeout_seconds = 2, .big_body = false,
         .handler = hostile::interim_flood(40'000),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "100 000 trailer lines",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::trailer_flood(100'000),
         .object = {200, "body"}, .session = {"200 OK", "body"}},
        {.name = "Content-Length negative",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "Content-Length past 64 bits",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler =
             hostile::raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nbody"),
         .object = {200, "body"}, .session = {"200 OK", "body"}},
        {.name = "two different Content-Lengths",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler =
             hostile::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 4\r\n\r\nbody"),
         .object = {200, "body"}, .session = {"200 OK", "body"}},
        {.name = "gzip transfer coding nobody asked for",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::unasked_gzip_coding(),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "https address, server speaks plain HTTP",
         .place = Place::plain_named_https(), .timeout_seconds = 1, .big_body = false,
         .handler = TestServer::reply("200 OK", "", "plain"),
         .object = {}, .session = {kSendFailed, ""}},
        {.name = "http address, server speaks TLS",
         .place = Place::tls_named_http(), .timeout_seconds = 1, .big_body = false,
         .handler = TestServer::reply("200 OK", "", "tls"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "chunk size not a number",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::bad_chunk_size(),
         .object = {}, .session = {"200 OK", "some"}},
        {.name = "chunk size past 64 bits",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::chunk_size_overflow(),
         .object = {}, .session = {"200 OK", "some"}},
        {.name = "gzip body nobody asked for",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::unasked_gzip(),
         .object = {200, gzip, Match::exact, "Content-Encoding: gzip\r\n"},
         .session = {"200 OK", gzip.substr(0, gzip.find('\0')), Match::exact, gzip, "/gz"}},
        {.name = "redirect loop",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::redirect("302 Found", "/loop"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "redirect to file:",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::redirect("302 Found", "file:///etc/passwd"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "redirect to ftp:",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler =
             hostile::redirect("301 Moved Permanently", "ftp://127.0.0.1:" + witness_port + "/"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "300 with a Location to ftp:",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler =
             hostile::redirect("300 Multiple Choices", "ftp://127.0.0.1:" + witness_port + "/"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "redirect to dict:",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::redirect("302 Found", "dict://127.0.0.1:" + witness_port + "/d:x"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "redirect to a port that refuses",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::redirect("302 Found", "http://127.0.0.1:" + refused_port + "/"),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "redirect to a Location of 100 KiB",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::redirect("302 Found", "/" + std::string(100 * 1024, 'a')),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "NUL byte in a header",
         .place = Place::plain(), .timeout_seconds = 1, .big_body = false,
         .handler = hostile::nul_in_header(),
         .object = {}, .session = {kNoResponse, ""}},
        {.name = "invalid GBK and UTF-8 in a header",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::bad_bytes_in_header(),
         .object = {200, "", Match::exact, "Location: /after-bad\r\n"},
         .session = {"200 OK", "", Match::exact, std::nullopt, "/after-bad"}},
        {.name = "NUL, invalid GBK and UTF-8 in the body",
         .place = Place::plain(), .timeout_seconds = kSucceeds, .big_body = false,
         .handler = hostile::bad_bytes_in_body(),
         .object = {200, bad_body},
         .session = {"200 OK", "head", Match::exact, bad_body, "/bad-body"}},
    };
    // clang-format on
    for (const auto& [name, flaw] : hostile::kCertificates) {
        // Appended after the main table, so the TLS rows always end it, in kCertificates order.
        rows.push_back(tls_row(name, flaw));
    }
    return rows;
}

// headers and status start with values no client would return ("caller's", -1), so the checks
// prove both were overwritten. On failure the headers must be emptied rather than left as they
// were.
TEST_F(MisbehavingServersTest, RequestObjectClientGivesEmptyResultsAndStaysBounded) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // A new server per row, destroyed at the end of the iteration, so no row sees another
        // row's connections or handler.
        const test::hostile::Site site(row.place, row.handler);
        // Measured after the server exists and just before the call, so only the call's own growth
        // counts against the allowance.
        const std::size_t rss_before = test::hostile::current_rss_bytes();
        HeaderText headers = "caller's";
        CookieText jar = "a=1";
        int status = -1;
        Bytes body;
        const auto took = test::hostile::wall_time([&] {
            body =
                request_object_fetch(site.url("/fetch"), {.cookies = &jar,
                                                          .response_headers = &headers,
                                                          .status = &status,
                                                          .timeout_seconds = row.timeout_seconds});
        });
        EXPECT_LT(took, time_bound(row.timeout_seconds));
        EXPECT_EQ(status, row.object.status);
        expect_bytes(text_of(body), row.object.body, row.object.match);
        // Only failure rows demand emptied headers. Successful rows check at most one expected
        // line.
        if (row.object.status == 0) {
            EXPECT_EQ(headers, "");
        }
        if (!row.object.header_line.empty()) {
            EXPECT_NE(headers.find(row.object.header_line), std::string::npos) << headers;
        }
        // Because the peak never falls, this compares the highest residency reached so far in the
        // whole process, not only during this call, against the pre-call level plus the allowance.
        if (row.big_body) {
            EXPECT_LT(test::hostile::peak_rss_bytes(),
                      rss_before + test::hostile::memory_allowance());
        }
    }
}

// Same rows and bounds as above. Here a failure must show as the numbered status text, and a
// partial or capped body may still come back as the result.
TEST_F(MisbehavingServersTest, SessionClientReportsTheNumberedFailureAndStaysBounded) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const test::hostile::Site site(row.place, row.handler);
        const std::size_t rss_before = test::hostile::current_rss_bytes();
        Text status = "caller's";
        Text location;
        CookieText jar = "a=1";
        Bytes raw;
        Text result;
        const auto took = test::hostile::wall_time([&] {
            result = session_fetch(site.url("/fetch"), {.cookies = &jar,
                                                        .timeout_seconds = row.timeout_seconds,
                                                        .location = &location,
                                                        .status_text = &status,
                                                        .response_body = &raw});
        });
        EXPECT_LT(took, time_bound(row.timeout_seconds));
        // status_text comes back in GBK, so the UTF-8 expectation is converted before comparing.
        EXPECT_EQ(status, gbk(row.session.status_text));
        expect_bytes(result, row.session.result, row.session.match);
        if (row.session.match != Match::cap) {
            // Without an expected raw body, the raw bytes must equal the result itself. "reset in
            // the body", for example, wants "partial" in both.
            EXPECT_EQ(text_of(raw), row.session.raw_body.value_or(result));
        }
        // Failure rows and rows without a reported Location expect this to stay empty.
        EXPECT_EQ(location, row.session.location);
        if (row.big_body) {
            EXPECT_LT(test::hostile::peak_rss_bytes(),
                      rss_before + test::hostile::memory_allowance());
        }
    }
}

}  // namespace
}  // namespace brevora
