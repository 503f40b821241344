/*
 * Runs perform against local test servers and checks both what reaches the wire and how each
 * exchange is classified. Each case fills a TransferRequest (url, method, headers, body, timeouts,
 * proxy settings, body cap) and compares the TransferResult's outcome, failure, status, head, body
 * and redirected fields. The servers' recorded requests show exactly what was sent. Routes either
 * give a fixed reply or script the connection by writing, closing, resetting, stalling or dripping
 * bytes. Some cases set process environment variables around a call, and the BodyBuffer cases at
 * the end exercise the body store on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"

namespace brevora::curl {
namespace {

using test::Connection;
using test::Request;
using test::TestServer;

// Drains the buffer with take_all, which leaves it empty, so a second call on the same body yields
// "".
std::string text_of(BodyBuffer& body) {
    const Bytes bytes = body.take_all();
    return std::string(bytes.begin(), bytes.end());
}

// A port nothing listens on: taken from a server that has been shut down.
std::uint16_t closed_port() {
    // The temporary server binds a port, reports it and is destroyed at the end of the statement,
    // so nothing listens on that port when the caller uses it.
    return TestServer().port();
}

class CurlTransferTest : public testing::Test {
protected:
    // A GET on this fixture's server with 5 s connect and send bounds and a 2 s receive bound,
    // resolve_ms left at 0. Cases that need another receive bound replace the whole timeouts
    // block.
    TransferRequest get(std::string_view path) {
        TransferRequest request;
        request.url = server.url(path);
        request.timeouts = {
            .resolve_ms = 0, .connect_ms = 5000, .send_ms = 5000, .receive_ms = 2000};
        return request;
    }
    TestServer server;
};

// The expected raw request keeps header names in their given case and order. The empty value is
// written as "Empty:" with no space, both X-Twice lines are kept, and only Host and Content-Length
// are added. No Expect, Accept or other header of libcurl's own appears, despite the large body.
TEST_F(CurlTransferTest, SendsExactlyTheCallersLinesAndNoneOfItsOwn) {
    server.route("/x", TestServer::reply("200 OK", "X-A: 1\r\n", "hello"));
    TransferRequest request = get("/x?q=1");
    request.method = "POST";
    request.headers = {
        {"User-Agent", "UA"}, {"x-lower", "v"}, {"Empty", ""}, {"X-Twice", "1"}, {"X-Twice", "2"}};
    request.body.assign(2000, 'b');  // large enough for libcurl to want a 100-continue
    TransferResult result = perform(request);

    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_EQ(result.status, 200);
    // The head holds the status line and each header line with its CRLF, but not the blank line
    // that ends the head. Content-Length comes from the server's reply helper.
    EXPECT_EQ(result.head, "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 5\r\n");
    EXPECT_EQ(text_of(result.body), "hello");
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(server.last_request()->raw, "POST /x?q=1 HTTP/1.1\r\nHost: " + host +
                                              "\r\nUser-Agent: UA\r\nx-lower: v\r\nEmpty:\r\n"
                                              "X-Twice: 1\r\nX-Twice: 2\r\n"
                                              "Content-Length: 2000\r\n\r\n" +
                                              std::string(2000, 'b'));
}

// A Content-Length line is sent whenever a body is given, and for POST even when the body is
// empty. GET, DELETE and OPTIONS without a body send none.
TEST_F(CurlTransferTest, MethodsAndBodies) {
    server.route("/m", TestServer::reply("200 OK"));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    struct Row {
        const char* method;
        std::string body;
        std::string expected;
    } rows[] = {
        {"GET", "", "GET /m HTTP/1.1\r\n" + host + "\r\n"},
        {"POST", "", "POST /m HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"},
        {"PUT", "p", "PUT /m HTTP/1.1\r\n" + host + "Content-Length: 1\r\n\r\np"},
        {"DELETE", "", "DELETE /m HTTP/1.1\r\n" + host + "\r\n"},
        {"OPTIONS", "", "OPTIONS /m HTTP/1.1\r\n" + host + "\r\n"},
        {"GET", "g", "GET /m HTTP/1.1\r\n" + host + "Content-Length: 1\r\n\r\ng"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + (" " + row.body));
        TransferRequest request = get("/m");
        request.method = row.method;
        request.body.assign(row.body.begin(), row.body.end());
        EXPECT_EQ(perform(request).outcome, Outcome::complete);
        EXPECT_EQ(server.last_request()->raw, row.expected);
    }
}

// The server announces 900000000 bytes and sends none. A HEAD answer has no body, so the exchange
// must complete at once with an empty body rather than wait for those bytes.
TEST_F(CurlTransferTest, HeadRequestWithALargeAnnouncedBodyCompletes) {
    server.route("/h", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n");
    });
    TransferRequest request = get("/h");
    request.method = "HEAD";
    TransferResult result = perform(request);
    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_EQ(result.body.size(), 0u);
}

// The header rows hold a CR or LF in the value, an empty name, a space, colon or semicolon in the
// name, a non-ASCII byte, or a NUL. Each must end as not_sent, as must a method that carries a
// space and a path.
TEST_F(CurlTransferTest, RefusesSmuggledLinesBeforeSendingAnything) {
    const std::pair<std::string, std::string> rows[] = {
        {"X-A", "1\r\nX-Injected: 1"},
        {"X-A", "1\n2"},
        {"", "v"},
        {"X A", "v"},
        {"X:A", "v"},
        {"X;A", "v"},
        {"X-\xE4", "v"},
        {"X-A", std::string("a\0b", 3)},
    };
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name + ": " + value);
        TransferRequest request = get("/x");
        request.headers = {{name, value}};
        EXPECT_EQ(perform(request).outcome, Outcome::not_sent);
    }
    TransferRequest bad_method = get("/x");
    bad_method.method = "GET /evil";
    EXPECT_EQ(perform(bad_method).outcome, Outcome::not_sent);
    // Checked once after every row: none of the nine refused requests reached the server, so
    // refusal happens before any connection.
    EXPECT_TRUE(server.requests().empty());
}

// Maps each way a server can end an exchange to an outcome. complete means a full answer arrived,
// a 404 included. not_sent means nothing could be sent: a refused port, an ftp or file scheme, or
// a redirect leading to one. no_response means no usable head came back. body_failed means a head
// came but the body fell short.
TEST_F(CurlTransferTest, ClassifiesHowAnExchangeEnded) {
    server.route("/ok", TestServer::reply("200 OK", "", "body"));
    server.route("/garbage", [](const Request&, Connection& c) { c.write("NONSENSE\r\n\r\n"); });
    server.route("/close", [](const Request&, Connection& c) { c.close(); });
    server.route("/reset", [](const Request&, Connection& c) { c.reset(); });
    server.route("/half-head", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Le");
        c.close();
    });
    server.route("/silent", [](const Request&, Connection& c) { c.stall(); });
    server.route("/cut", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour");
        c.close();
    });
    server.route("/cut-reset", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour");
        c.reset();
    });
    server.route("/body-stalls", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour");
        c.stall();
    });
    server.route("/drip", [](const Request&, Connection& c) {
        c.drip("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\ndripping",
               std::chrono::milliseconds(50), 8);
    });
    // Redirects to itself without end; the row expects this to end as no_response.
    server.route("/loop", TestServer::reply("302 Found", "Location: /loop\r\n"));
    server.route("/302-cut", [](const Request&, Connection& c) {
        // Announces 10 bytes, sends 2 and closes. With no Location there is nowhere to follow, so
        // the redirect answer's own cut body is what gets reported.
        c.write("HTTP/1.1 302 Found\r\nContent-Length: 10\r\n\r\nab");  // nowhere to go
        c.close();
    });
    // Taken once and used both by the direct row and as the /to-refused redirect target.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
    server.route("/to-refused", TestServer::reply("302 Found", "Location: " + refused + "\r\n"));
    server.route("/to-file", TestServer::reply("302 Found", "Location: file:///etc/passwd\r\n"));

    // The 1000 ms receive bound keeps /silent and /body-stalls to about a second each; every other
    // row keeps Row's 5000 ms default.
    constexpr int kSilence = 1000;  // for the servers that fall silent; the rest end by themselves
    struct Row {
        std::string url;
        Outcome outcome;
        const char* body;
        int receive_ms = 5000;
    } rows[] = {
        {.url = server.url("/ok"), .outcome = Outcome::complete, .body = "body"},
        {.url = server.url("/nowhere"),
         .outcome = Outcome::complete,
         .body = ""},  // a 404 is an answer
        {.url = server.url("/drip"),
         .outcome = Outcome::complete,
         .body = "dripping"},  // slow is not silent
        {.url = refused, .outcome = Outcome::not_sent, .body = ""},
        {.url = "ftp://127.0.0.1/", .outcome = Outcome::not_sent, .body = ""},
        {.url = "file:///etc/passwd", .outcome = Outcome::not_sent, .body = ""},
        {.url = server.url("/garbage"), .outcome = Outcome::no_response, .body = ""},
        {.url = server.url("/close"), .outcome = Outcome::no_response, .body = ""},
        {.url = server.url("/reset"), .outcome = Outcome::no_response, .body = ""},
        {.url = server.url("/half-head"), .outcome = Outcome::no_response, .body = ""},
        {.url = server.url("/silent"),
         .outcome = Outcome::no_response,
         .body = "",
         .receive_ms = kSilence},
        {.url = server.url("/loop"), .outcome = Outcome::no_response, .body = ""},
        {.url = server.url("/to-refused"), .outcome = Outcome::not_sent, .body = ""},
        {.url = server.url("/to-file"), .outcome = Outcome::not_sent, .body = ""},
        {.url = server.url("/cut"), .outcome = Outcome::body_failed, .body = "four"},
        {.url = server.url("/302-cut"), .outcome = Outcome::body_failed, .body = "ab"},
        {.url = server.url("/cut-reset"), .outcome = Outcome::body_failed, .body = "four"},
        {.url = server.url("/body-stalls"),
         .outcome = Outcome::body_failed,
         .body = "four",
         .receive_ms = kSilence},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.url);
        // get("") only supplies the fixture's defaults; the url and timeouts are then replaced for
        // each row.
        TransferRequest request = get("");
        request.url = row.url;
        request.timeouts = {
            .resolve_ms = 0, .connect_ms = 5000, .send_ms = 5000, .receive_ms = row.receive_ms};
        TransferResult result = perform(request);
        EXPECT_EQ(result.outcome, row.outcome);
        // For body_failed rows the bytes that did arrive, "four" or "ab", are still handed back.
        EXPECT_EQ(text_of(result.body), row.body);
        // When nothing was sent or no head arrived, status stays 0 and head stays empty, even for
        // /to-refused, whose first hop did get a 302 head.
        if (row.outcome == Outcome::no_response || row.outcome == Outcome::not_sent) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.head, "");
        }
    }
}

// The window's scripts read a failure's code, so the finer names the command line asks
// for stay out of the window's requests.
TEST_F(CurlTransferTest, FinerFailureNamesOnlyWhenAsked) {
    // Each route has a coarse failure name, used when named_failures is off, and a finer one used
    // when it is on.
    server.route("/garbage", [](const Request&, Connection& c) { c.write("NONSENSE\r\n\r\n"); });
    server.route("/silent", [](const Request&, Connection& c) { c.stall(); });
    struct Row {
        const char* path;
        TransferFailure window;
        TransferFailure named;
    } rows[] = {
        {"/garbage", TransferFailure::bad_address, TransferFailure::not_http},
        {"/silent", TransferFailure::timeout, TransferFailure::silence},
    };
    // Each path is tried first with named_failures false, then true: garbage reads as bad_address
    // or not_http, and a stall reads as timeout or silence.
    for (const Row& row : rows) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(row.path) + (named ? " named" : " window"));
            TransferRequest request = get(row.path);
            request.timeouts = {
                .resolve_ms = 0, .connect_ms = 5000, .send_ms = 5000, .receive_ms = 1000};
            request.named_failures = named;
            EXPECT_EQ(perform(request).failure, named ? row.named : row.window);
        }
    }
}

// A server that keeps every phase busy, a header line every 200 ms, is held to the whole
// exchange's bound: 60 lines would take 12 s, the bound ends it after about one.
TEST_F(CurlTransferTest, TotalBoundsAServerThatDripsItsHead) {
    // The head comes to about 750 bytes: a 17-byte status line, sixty X-Drip lines of 11 or 12
    // bytes, the Content-Length line and the blank line. At 12 bytes per 200 ms that is about 63
    // pauses, some 12.5 s, against a total bound of 1000 ms.
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int line = 0; line < 60; ++line) {
        head += "X-Drip: " + std::to_string(line) + "\r\n";
    }
    head += "Content-Length: 0\r\n\r\n";
    server.route("/drip-head", [head](const Request&, Connection& c) {
        const std::size_t line_length = 12;  // about one line per pause
        c.drip(head, std::chrono::milliseconds(200), line_length);
    });
    server.route("/redirect", TestServer::reply("302 Found", "Location: /drip-head\r\n"));
    // The redirect row shows the total bound covers the whole chain, not only the hop that drips.
    for (const char* path : {"/drip-head", "/redirect"}) {
        SCOPED_TRACE(path);
        TransferRequest request = get(path);
        request.timeouts = {.resolve_ms = 0,
                            .connect_ms = 5000,
                            .send_ms = 5000,
                            .receive_ms = 5000,
                            .total_ms = 1000};
        // Elapsed time is measured so that a bound which only took effect once the drip ended
        // would fail the 8 s check.
        const auto start = std::chrono::steady_clock::now();
        const TransferResult result = perform(request);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, Outcome::no_response);
        EXPECT_EQ(result.failure, TransferFailure::timeout);
        EXPECT_LT(took, std::chrono::seconds(8));  // far below the drip's 12 s
    }

    // Slow but within the bound: the bound is no silence limit.
    server.route("/slow", [](const Request&, Connection& c) {
        // The whole answer is 40 bytes, sent in 5 pieces of 8 bytes with 200 ms gaps, about a
        // second. That is well inside total_ms 5000, while receive_ms stays at the fixture's 2000.
        c.drip("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", std::chrono::milliseconds(200), 8);
    });
    TransferRequest within = get("/slow");
    within.timeouts.total_ms = 5000;
    EXPECT_EQ(perform(within).outcome, Outcome::complete);
}

// A head just within libcurl's bound is kept; past that bound, and for one line over
// libcurl's bound on a line, the exchange fails for that reason rather than as no response.
TEST_F(CurlTransferTest, HeadOverItsBoundFailsForThatReason) {
    // Appends filler lines of up to 1000 'h' bytes, each sized from the room left, so the head
    // ends exactly at the requested byte count; the route adds the closing blank line. For
    // example, with 1040 bytes the two fixed lines take 36, leaving room 1004. The name "X-0: "
    // takes 5, so the filler is min(1000, 997) = 997 bytes, and 5 + 997 + 2 = 1004 fills the room
    // exactly.
    const auto head_of = [](std::size_t bytes) {  // status line included, "\r\n" each
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
        for (int n = 0; head.size() < bytes; ++n) {
            const std::size_t room = bytes - head.size();
            const std::string name = "X-" + std::to_string(n) + ": ";
            head += name + std::string(std::min<std::size_t>(1000, room - name.size() - 2), 'h') +
                    "\r\n";
        }
        return head;
    };
    // 64 bytes under and over kLibcurlHeadBytes: the first head must be kept whole, the second
    // must fail.
    const std::string at_limit = head_of(kLibcurlHeadBytes - 64);
    const std::string over = head_of(kLibcurlHeadBytes + 64);
    server.route("/at", [at_limit](const Request&, Connection& c) { c.write(at_limit + "\r\n"); });
    server.route("/over", [over](const Request&, Connection& c) { c.write(over + "\r\n"); });
    // A single Location line of one mebibyte breaks libcurl's per-line bound even though the head
    // has few lines.
    server.route("/line", TestServer::reply(
                              "302 Found", "Location: /" + std::string(1024 * 1024, 'l') + "\r\n"));
    const TransferResult kept = perform(get("/at"));
    EXPECT_EQ(kept.outcome, Outcome::complete);
    // The kept head equals the built string byte for byte, so no filler line was cut or dropped.
    EXPECT_EQ(kept.head, at_limit);
    for (const char* path : {"/over", "/line"}) {
        SCOPED_TRACE(path);
        const TransferResult result = perform(get(path));
        EXPECT_EQ(result.outcome, Outcome::no_response);
        EXPECT_EQ(result.failure, TransferFailure::head_too_large);
    }
}

// A proxy that refuses and one whose name does not resolve fail for different reasons.
TEST_F(CurlTransferTest, ProxyFailuresSayWhichStep) {
    struct Row {
        std::string proxy;
        TransferFailure failure;
    } rows[] = {
        {"127.0.0.1:" + std::to_string(closed_port()), TransferFailure::proxy_connect},
        {"no-such-proxy.invalid:8080", TransferFailure::proxy_resolve},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.proxy);
        TransferRequest request = get("/x");
        request.proxy = row.proxy;
        const TransferResult result = perform(request);
        EXPECT_EQ(result.outcome, Outcome::not_sent);
        EXPECT_EQ(result.failure, row.failure);
    }
}

// libcurl sends the caller's lines again on every hop. A Referer holds the whole referring
// address, query and all: a hop to another origin gets only that address's origin, and a
// hop back home the whole line again.
TEST_F(CurlTransferTest, ARefererGoesWholeOnlyToItsOwnOrigin) {
    // Three servers: the fixture's is home, elsewhere listens on another port and so is another
    // origin, and secure serves https with the shared test CA, which is added as trusted.
    TestServer elsewhere;
    TestServer secure(test::TestCa::shared().server());
    add_trusted_ca_file(test::TestCa::shared().ca_file());
    const std::string keyed = server.url("/api?key=SECRET");
    // Origin plus "/", which is what a hop to another origin should receive in place of the whole
    // keyed address.
    const std::string home = server.origin() + "/";
    server.route("/api",
                 TestServer::reply("302 Found", "Location: " + elsewhere.url("/x") + "\r\n"));
    server.route("/local", TestServer::reply("302 Found", "Location: /landed\r\n"));
    server.route("/landed", TestServer::reply("200 OK"));
    server.route("/back", TestServer::reply("200 OK"));
    elsewhere.route("/x",
                    TestServer::reply("302 Found", "Location: " + server.url("/back") + "\r\n"));
    secure.route("/t",
                 TestServer::reply("302 Found", "Location: " + server.url("/landed") + "\r\n"));

    struct Row {
        std::string url;
        std::string referer;
        std::vector<std::pair<std::string, std::string>> expected;  // path reached, Referer
    } rows[] = {
        {keyed, keyed, {{"/api", keyed}, {"/x", home}, {"/back", keyed}}},
        {server.url("/local"), keyed, {{"/local", keyed}, {"/landed", keyed}}},
        {keyed,
         "not an address",
         {{"/api", "not an address"}, {"/x", ""}, {"/back", "not an address"}}},
        {keyed, "http://h", {{"/api", "http://h"}, {"/x", ""}, {"/back", "http://h"}}},  // no room
        // An https address goes to no http hop elsewhere, not even as its origin.
        {secure.url("/t"),
         "https://a.test:8443/p?key=1",
         {{"/t", "https://a.test:8443/p?key=1"}, {"/landed", ""}}},
        {secure.url("/t"),
         "http://a.test/p?key=1",
         {{"/t", "http://a.test/p?key=1"}, {"/landed", "http://a.test/"}}},
    };
    using Seen = std::vector<std::pair<std::string, std::string>>;
    // Gathers the requests all three servers recorded. For each expected path it takes the first
    // request to that path and its Referer, or "" when the header is absent. It writes "(no
    // request)" when no request arrived, so a missing hop and a missing header read differently.
    const auto check = [&](const Seen& expected) {
        std::vector<Request> seen;
        for (const TestServer* s : {&secure, &server, &elsewhere}) {
            for (const Request& r : s->requests()) {
                seen.push_back(r);
            }
        }
        Seen got;
        for (const auto& entry : expected) {
            const std::string& path = entry.first;
            const auto found = std::find_if(seen.begin(), seen.end(),
                                            [&](const Request& r) { return r.path == path; });
            got.emplace_back(
                path, found == seen.end() ? "(no request)" : found->header("Referer").value_or(""));
        }
        EXPECT_EQ(got, expected);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url + " " + row.referer);
        // Clearing all three records first makes the first match found for each path belong to
        // this row.
        server.clear_requests();
        elsewhere.clear_requests();
        secure.clear_requests();
        TransferRequest request = get("");
        request.url = row.url;
        request.headers = {{"Referer", row.referer}};
        perform(request);
        check(row.expected);
    }
    // A second Referer line fares as the first.
    server.clear_requests();
    elsewhere.clear_requests();
    TransferRequest twice = get("");
    twice.url = keyed;
    // Two Referer lines, one in lowercase, with another header between them. The hop to elsewhere
    // must carry neither in full, which is checked by the query's key being absent from its raw
    // request.
    twice.headers = {{"Referer", keyed}, {"X-Other", "1"}, {"referer", keyed}};
    perform(twice);
    const auto at_elsewhere = elsewhere.last_request();
    ASSERT_TRUE(at_elsewhere);
    EXPECT_EQ(at_elsewhere->raw.find("SECRET"), std::string::npos) << at_elsewhere->raw;
}

// Outside a transfer loop each exchange runs on a fresh handle, driven by a multi handle the
// thread keeps: nothing of one exchange may outlive it. Not its connection (the server
// keeps it open), and not the certificate store, so a CA trusted in between counts.
TEST_F(CurlTransferTest, ExchangesOutsideALoopShareNothing) {
    // Three exchanges must open three connections even though the server keeps each one open,
    // showing that no connection outlives its exchange.
    server.route("/k", TestServer::reply("200 OK", "", "k"));
    const std::size_t before = server.connections();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(perform(get("/k")).outcome, Outcome::complete);
    }
    EXPECT_EQ(server.connections() - before, 3u);

    // own_ca is not the shared CA, so its server starts out untrusted and fails with certificate.
    // After add_trusted_ca_file the same request completes, so the trust store is read again for
    // each exchange.
    test::TestCa own_ca;
    TestServer secure(own_ca.server());
    secure.route("/s", TestServer::reply("200 OK"));
    TransferRequest request = get("");
    request.url = secure.url("/s");
    const TransferResult untrusted = perform(request);
    EXPECT_EQ(untrusted.failure, TransferFailure::certificate);
    add_trusted_ca_file(own_ca.ca_file());
    EXPECT_EQ(perform(request).outcome, Outcome::complete);
}

// libcurl goes on from any 3xx answer with a Location that is not blank, 304 included; the
// transfer must count exactly those as redirects, whatever their code. Each Location here
// leads to a port that refuses, so a followed answer ends as not sent.
TEST_F(CurlTransferTest, EveryAnswerLibcurlFollowsCountsAsARedirect) {
    // Every Location points at a closed port, so a followed answer ends as not_sent and an
    // unfollowed one as complete.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
    const std::string to_refused = "Location: " + refused + "\r\n";
    struct Row {
        std::string status;
        std::string headers;
        bool followed;
    } rows[] = {
        {"300 Multiple Choices", to_refused, true},
        {"301 Moved Permanently", to_refused, true},
        {"302 Found", to_refused, true},
        {"303 See Other", to_refused, true},
        {"304 Not Modified", to_refused, true},
        {"305 Use Proxy", to_refused, true},
        {"306 Switch Proxy", to_refused, true},
        {"307 Temporary Redirect", to_refused, true},
        {"308 Permanent Redirect", to_refused, true},
        {"399 Unknown", to_refused, true},
        {"302 Found", "location: " + refused + "\r\n", true},
        {"302 Found", "Location:\r\n" + to_refused, true},  // the first one that names a place
        {"200 OK", to_refused, false},
        {"404 Not Found", to_refused, false},
        {"302 Found", "", false},
        {"302 Found", "Location: \t \r\n", false},
        {"302 Found", "Location : " + refused + "\r\n", false},
        {"302 Found", "Content-Location: " + refused + "\r\n", false},
        {"302 Location: " + refused, "", false},  // a reason phrase, no header
    };
    // redirected must be true exactly for the followed rows: any 3xx, 304 and 399 included, with a
    // non-blank Location in any letter case, where a blank first Location gives way to the next
    // one. A whitespace-only value, a space before the colon, Content-Location, or the text only
    // in the reason phrase is never followed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status + " " + row.headers);
        server.route("/answer", TestServer::reply(row.status, row.headers, "b"));
        TransferResult result = perform(get("/answer"));
        EXPECT_EQ(result.redirected, row.followed);
        EXPECT_EQ(result.outcome, row.followed ? Outcome::not_sent : Outcome::complete);
    }
}

TEST_F(CurlTransferTest, KeepsOnlyTheFinalHeadOfARedirectChain) {
    // /b first sends an interim 100 Continue head and then the real answer. The result must hold
    // neither that interim head nor the 301's head.
    server.route("/a",
                 TestServer::reply("301 Moved Permanently", "Location: /b\r\nX-A: a\r\n", "a"));
    server.route("/b", [](const Request&, Connection& c) {
        c.write("HTTP/1.1 100 Continue\r\n\r\n");
        c.respond("200 OK", "X-B: b\r\n", "final");
    });
    TransferResult followed = perform(get("/a"));
    EXPECT_EQ(followed.outcome, Outcome::complete);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.head, "HTTP/1.1 200 OK\r\nX-B: b\r\nContent-Length: 5\r\n");
    EXPECT_EQ(text_of(followed.body), "final");

    // With follow_redirects off, the 301 itself is the result: its status, its own head and its
    // one-byte body.
    TransferRequest not_followed = get("/a");
    not_followed.follow_redirects = false;
    TransferResult result = perform(not_followed);
    EXPECT_EQ(result.status, 301);
    EXPECT_EQ(result.head,
              "HTTP/1.1 301 Moved Permanently\r\nLocation: /b\r\nX-A: a\r\nContent-Length: 1\r\n");
    EXPECT_EQ(text_of(result.body), "a");
}

// Bare LF line ends come back as CRLF, while the line already ending in CRLF is kept as it is.
// Non-ASCII bytes in the values pass through unchanged.
TEST_F(CurlTransferTest, HeadLinesArriveAsSentWithTheirLineEndsMadeCrlf) {
    server.route("/lf", [](const Request&, Connection& c) {
        c.write(
            "HTTP/1.1 200 OK\nlocation: /\xE4\xB8\xAD\nX-Gbk: \xD6\xD0\r\nContent-Length: 0\n\n");
    });
    TransferResult result = perform(get("/lf"));
    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_EQ(
        result.head,
        "HTTP/1.1 200 OK\r\nlocation: /\xE4\xB8\xAD\r\nX-Gbk: \xD6\xD0\r\nContent-Length: 0\r\n");
}

// The body stops at no more than 1000 bytes, and the exchange ends as body_failed while the 200
// status is still reported. A body of exactly 1000 bytes is within the cap and completes.
TEST_F(CurlTransferTest, BodyIsCappedWhetherAnnouncedOrNot) {
    server.route("/streamed", TestServer::stream_body(5000));
    server.route("/announced", TestServer::announce_body(1001));
    server.route("/exact", TestServer::reply("200 OK", "", std::string(1000, 'e')));
    for (const char* path : {"/streamed", "/announced"}) {
        SCOPED_TRACE(path);
        TransferRequest request = get(path);
        request.max_body_bytes = 1000;
        TransferResult result = perform(request);
        EXPECT_EQ(result.outcome, Outcome::body_failed);
        EXPECT_LE(result.body.size(), 1000u);
        EXPECT_EQ(result.status, 200);
    }
    TransferRequest exact = get("/exact");
    exact.max_body_bytes = 1000;
    EXPECT_EQ(perform(exact).outcome, Outcome::complete);
}

// Sent directly, Proxy-Authorization is dropped while X-A still goes. Sent through a proxy, here
// the same server reached with an absolute target, the header reaches the proxy.
TEST_F(CurlTransferTest, ProxyAuthorizationReachesOnlyAProxy) {
    server.route("*", TestServer::reply("200 OK"));
    TransferRequest direct = get("/p");
    direct.headers = {{"Proxy-Authorization", "Basic eDp5"}, {"X-A", "1"}};
    ASSERT_EQ(perform(direct).outcome, Outcome::complete);
    EXPECT_FALSE(server.last_request()->header("Proxy-Authorization"));

    TransferRequest proxied = direct;
    proxied.url = "http://target.invalid/p";
    proxied.proxy = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(perform(proxied).outcome, Outcome::complete);
    const Request seen = *server.last_request();
    EXPECT_EQ(seen.target, "http://target.invalid/p");
    EXPECT_EQ(seen.header("Proxy-Authorization"), "Basic eDp5");
}

// With proxy_from_environment left at its default, proxy variables that point at a closed port
// must be ignored. They are unset before the check so that a failed expectation leaves none behind
// for later cases.
TEST_F(CurlTransferTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
    server.route("/d", TestServer::reply("200 OK"));
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port());
    setenv("http_proxy", unreachable.c_str(), 1);
    setenv("HTTPS_PROXY", unreachable.c_str(), 1);
    setenv("ALL_PROXY", unreachable.c_str(), 1);
    const Outcome outcome = perform(get("/d")).outcome;
    unsetenv("http_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(outcome, Outcome::complete);
}

// Asked for, the environment's proxy is libcurl's: http_proxy for http (never HTTP_PROXY),
// no_proxy sending its hosts direct, the request's own no-proxy list in its place.
TEST_F(CurlTransferTest, ProxyVariablesOfTheEnvironmentWhenAsked) {
    // The fixture's server acts as the proxy. A proxied request reaches it with the absolute
    // target; a direct one fails to resolve target.invalid.
    server.route("*", TestServer::reply("200 OK", "", "proxied"));
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, std::string>> environment;
        std::optional<std::string> no_proxy;
        bool proxied;
    };
    // Lowercase http_proxy and either case of all_proxy are read, but HTTP_PROXY is not. no_proxy
    // and NO_PROXY both send matching hosts direct. The request's own no_proxy replaces the
    // environment's list: "*" sends every host direct, and "other.invalid" leaves target.invalid
    // proxied despite no_proxy.
    const Row rows[] = {
        {.name = "http_proxy",
         .environment = {{"http_proxy", proxy}},
         .no_proxy = std::nullopt,
         .proxied = true},
        {.name = "all_proxy",
         .environment = {{"all_proxy", proxy}},
         .no_proxy = std::nullopt,
         .proxied = true},
        {.name = "ALL_PROXY",
         .environment = {{"ALL_PROXY", proxy}},
         .no_proxy = std::nullopt,
         .proxied = true},
        {.name = "HTTP_PROXY is not read",
         .environment = {{"HTTP_PROXY", proxy}},
         .no_proxy = std::nullopt,
         .proxied = false},
        {.name = "no_proxy",
         .environment = {{"http_proxy", proxy}, {"no_proxy", "target.invalid"}},
         .no_proxy = std::nullopt,
         .proxied = false},
        {.name = "NO_PROXY",
         .environment = {{"http_proxy", proxy}, {"NO_PROXY", ".invalid"}},
         .no_proxy = std::nullopt,
         .proxied = false},
        {.name = "the request's list",
         .environment = {{"http_proxy", proxy}},
         .no_proxy = "*",
         .proxied = false},
        {.name = "the request's list over no_proxy",
         .environment = {{"http_proxy", proxy}, {"no_proxy", "target.invalid"}},
         .no_proxy = "other.invalid",
         .proxied = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [name, value] : row.environment) {
            setenv(name, value.c_str(), 1);
        }
        server.clear_requests();
        TransferRequest request = get("/p");
        request.url = "http://target.invalid/p";
        request.proxy_from_environment = true;
        request.no_proxy = row.no_proxy;
        const TransferResult result = perform(request);
        // Unset straight after the call, before any check that could end the loop body, so the
        // next row starts from a clean environment.
        for (const auto& [name, value] : row.environment) {
            unsetenv(name);
        }
        if (row.proxied) {
            EXPECT_EQ(result.outcome, Outcome::complete);
            ASSERT_TRUE(server.last_request());
            EXPECT_EQ(server.last_request()->target, "http://target.invalid/p");
        } else {
            // Direct: the name resolves nowhere.
            EXPECT_EQ(result.failure, TransferFailure::resolve);
            EXPECT_FALSE(server.last_request());
        }
    }
    // A proxy the request names wins over the environment's, and no_proxy still holds.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    TransferRequest named = get("/p");
    named.url = "http://target.invalid/p";
    named.proxy = "127.0.0.1:" + std::to_string(server.port());
    named.proxy_from_environment = true;
    EXPECT_EQ(perform(named).outcome, Outcome::complete);
    setenv("no_proxy", "target.invalid", 1);
    EXPECT_EQ(perform(named).failure, TransferFailure::resolve);
    unsetenv("no_proxy");
    unsetenv("http_proxy");
}

// 200 KiB are appended as a 1000-byte piece and then the rest. They are read back in chunks of at
// most 3000 bytes while next_block_size is nonzero, and must match in order, after which an empty
// buffer reads 0.
TEST(BodyBufferTest, HandsBytesOutInOrderAcrossBlocks) {
    BodyBuffer body;
    std::vector<std::uint8_t> data(200 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    body.append(data.data(), 1000);
    body.append(data.data() + 1000, data.size() - 1000);
    EXPECT_EQ(body.size(), data.size());
    Bytes out;
    std::uint8_t chunk[3000];
    while (const std::size_t n = body.next_block_size()) {
        const std::size_t got = body.read(chunk, std::min(n, sizeof chunk));
        out.insert(out.end(), chunk, chunk + got);
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(body.size(), 0u);
    EXPECT_EQ(body.read(chunk, sizeof chunk), 0u);
}

// An announced length gives one buffer; a body that is shorter, longer or read in part
// still comes out whole and in order.
TEST(BodyBufferTest, AnnouncedLengthShorterLongerOrPartlyRead) {
    // 300 KiB are appended in 16 KiB pieces. Rows announce the exact length, more than is sent
    // (1000 bytes arrive), less than is sent (70 KiB announced), or nothing (0). Two rows read 5
    // bytes or 100 KiB before take_all.
    std::vector<std::uint8_t> data(300 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13);
    }
    struct Row {
        const char* name;
        std::size_t announced;
        std::size_t sent;
        std::size_t read_first;
    };
    const Row rows[] = {
        {.name = "as announced", .announced = data.size(), .sent = data.size(), .read_first = 0},
        {.name = "shorter", .announced = data.size(), .sent = 1000, .read_first = 0},
        {.name = "longer", .announced = 70 * 1024, .sent = data.size(), .read_first = 0},
        {.name = "none announced", .announced = 0, .sent = data.size(), .read_first = 0},
        {.name = "read in part first",
         .announced = data.size(),
         .sent = data.size(),
         .read_first = 5},
        {.name = "longer, read in part first",
         .announced = 70 * 1024,
         .sent = data.size(),
         .read_first = 100 * 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BodyBuffer body;
        body.expect(row.announced);
        // The last piece is shorter when sent is not a multiple of 16 KiB; 1000 bytes sent is a
        // single piece of 1000.
        for (std::size_t at = 0; at < row.sent; at += 16 * 1024) {
            body.append(data.data() + at, std::min<std::size_t>(16 * 1024, row.sent - at));
        }
        // The first read must return all read_first bytes and leave sent minus read_first.
        // take_all then returns the rest, and the two together must equal the first sent bytes of
        // data.
        Bytes out(row.read_first);
        EXPECT_EQ(body.read(out.data(), out.size()), row.read_first);
        EXPECT_EQ(body.size(), row.sent - row.read_first);
        const Bytes rest = body.take_all();
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(out, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(row.sent)));
        EXPECT_EQ(body.size(), 0u);
    }
}

}  // namespace
}  // namespace brevora::curl
