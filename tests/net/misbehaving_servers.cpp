/*
 * Implements the hostile servers. Each factory returns a Handler closure that ignores the request,
 * writes a fixed or generated response to the Connection, and ends it by close, reset or stall.
 * Site wraps one TestServer (plain, TLS with a chosen certificate flaw, or none for a refused
 * port) and builds the row's URL, flipping the scheme on request. HostileTest trusts the test CA
 * once per suite, and after each test it checks that COM is balanced and that the witness got no
 * connection. The memory helpers read resident size from /proc and getrusage so the big-body rows
 * can bound their peak.
 */
#include "tests/net/misbehaving_servers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "base/address_sanitizer.h"
#include "platform/automation/com_apartment.h"
#include "platform/http/http_limits.h"
#include "platform/http/winhttp.h"

namespace brevora::test::hostile {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

// Sent both as a Content-Encoding body by unasked_gzip and as a chunked transfer coding by
// unasked_gzip_coding. It is 34 bytes long, so the hand-built chunk line there reads "22".
constexpr std::string_view kGzipBody =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x28\x29\x29\xb0\xd2\xd7\x2f\xd1\x4b\xce\xd3"
    "\x4f\xaf\x02\x00\x87\x40\x44\x46\x0e\x00\x00\x00"sv;

// "head", NUL, a GBK lead byte before a space, 0xFF (valid nowhere), a UTF-8 sequence cut
// short, an overlong "/", a UTF-16 surrogate in UTF-8 form, then a GBK character cut in half.
constexpr std::string_view kBadBytesBody = "head\0\x81 \xff\xe4\xb8-\xc0\xaf\xed\xa0\x80tail\xd6"sv;
// Holds the same kinds of bad bytes as the body but no NUL, CR or LF, so the Location line that
// bad_bytes_in_header writes after it stays a line of its own.
constexpr std::string_view kBadBytesHeaderValue = "a\x81 \xff\xe4\xb8-\xc0\xaf\xed\xa0\x80z"sv;

// Lets the client take in what was written before the connection is reset, so the reset
// does not overtake the bytes on the way.
void pause_before_reset() {
    // A fixed 100 ms wait, not a confirmation that the client has read anything.
    std::this_thread::sleep_for(100ms);
}

}  // namespace

std::string_view gzip_body() {
    return kGzipBody;
}

std::string_view bad_bytes_body() {
    return kBadBytesBody;
}

std::string_view bad_bytes_header_value() {
    return kBadBytesHeaderValue;
}

// The bytes are moved into the closure once, and every request writes that same string. No framing
// is added, so rows can send a body with no status line, a bad status code or conflicting lengths
// exactly as written.
Handler raw(std::string bytes) {
    return [bytes = std::move(bytes)](const Request&, Connection& connection) {
        connection.write(bytes);
        connection.close();
    };
}

// The head stops in the middle of a header name and has no blank line, so the client never holds a
// complete head when the reset arrives.
Handler reset_in_head() {
    return [](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Ty");
        pause_before_reset();
        connection.reset();
    };
}

// `headers` is pasted directly before the Content-Length line, so each header must already end in
// "\r\n". Only the 7 bytes of kPartialBody follow the 100 that are announced.
Handler reset_in_body(std::string status, std::string headers) {
    return [status, headers](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 100\r\n\r\n" +
                         std::string(kPartialBody));
        pause_before_reset();
        connection.reset();
    };
}

// No write at all: only the client's own timeout can end the exchange.
Handler silent() {
    return [](const Request&, Connection& connection) { connection.stall(); };
}

// The 52-byte response at one byte per second takes about 52 s, far past the 1-second row timeout,
// so the client must give up before the head is complete.
Handler drip_head() {
    return [](const Request&, Connection& connection) {
        connection.drip("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", 1s);
        connection.close();
    };
}

// Content-Length is exactly kDripBody's 20 bytes, so only the pace is wrong. A client with a
// 1-second timeout keeps at most a prefix of it.
Handler drip_body() {
    return [](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kDripBody.size()) +
                         "\r\n\r\n");
        connection.drip(kDripBody, 1s);
        connection.close();
    };
}

// The Location line comes before the fillers, and each filler name is distinct. For 15 000 lines
// the fillers add up to 273 890 bytes (lines of 15 to 19 bytes as the index grows from one to five
// digits), which keeps the head under 300 KiB.
Handler many_header_lines(std::size_t count) {
    return [count](const Request&, Connection& connection) {
        std::string head = "HTTP/1.1 200 OK\r\nLocation: /many\r\n";
        for (std::size_t i = 0; i < count; ++i) {
            head += "X-Filler-" + std::to_string(i) + ": v\r\n";
        }
        connection.write(head + "Content-Length: 0\r\n\r\n");
        connection.close();
    };
}

// Every cookie gets its own name (c0, c1, ...), so no line replaces an earlier one, and the final
// 200 response has an empty body.
Handler many_cookies(std::size_t count) {
    return [count](const Request&, Connection& connection) {
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (std::size_t i = 0; i < count; ++i) {
            head += "Set-Cookie: c" + std::to_string(i) + "=1; path=/\r\n";
        }
        connection.write(head + "Content-Length: 0\r\n\r\n");
        connection.close();
    };
}

// Each interim answer is 27 bytes. 40 000 of them put 1 080 000 bytes ahead of the final 200, all
// in one write.
Handler interim_flood(std::size_t count) {
    return [count](const Request&, Connection& connection) {
        std::string answers;
        for (std::size_t i = 0; i < count; ++i) {
            answers += "HTTP/1.1 102 Processing\r\n\r\n";
        }
        connection.write(answers + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        connection.close();
    };
}

// One 4-byte chunk "body", the last chunk, then `count` trailer lines X-T0, X-T1 and so on,
// although the Trailer header names only X-T. The final "\r\n" written below ends the trailer
// section.
Handler trailer_flood(std::size_t count) {
    return [count](const Request&, Connection& connection) {
        std::string answer =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n"
            "4\r\nbody\r\n0\r\n";
        for (std::size_t i = 0; i < count; ++i) {
            answer += "X-T" + std::to_string(i) + ": v\r\n";
        }
        connection.write(answer + "\r\n");
        connection.close();
    };
}

// The oversized line comes after Location, so the whole head is one valid line followed by a
// single line of `size` bytes.
Handler long_header_line(std::size_t size) {
    return [size](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nLocation: /long\r\nX-Long: " + std::string(size, 'v') +
                         "\r\nContent-Length: 0\r\n\r\n");
        connection.close();
    };
}

// Neither Content-Length nor chunked coding is sent, so the body ends only when the connection
// closes. One 1 MiB block is reused for every write. The loop stops early as soon as a write
// reports failure, for example once the client has hung up.
Handler endless_body(std::size_t mebibytes, std::string status, std::string headers) {
    return [mebibytes, status, headers](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n");
        const std::string block(1 << 20, 'x');
        for (std::size_t left = mebibytes; left > 0 && connection.write(block); --left) {
        }
        connection.close();
    };
}

// The head announces `size` bytes but only "some" follows. The stall then leaves the rest to the
// client's timeout.
Handler announced_body(std::size_t size, std::string status, std::string headers) {
    return [size, status, headers](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 " + status + "\r\n" + headers +
                         "Content-Length: " + std::to_string(size) + "\r\n\r\nsome");
        connection.stall();
    };
}

// The first chunk is valid, so a client that stops at "zz" has already received "some".
Handler bad_chunk_size() {
    return [](const Request&, Connection& connection) {
        connection.write(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
            "chunked\r\n\r\n4\r\nsome\r\nzz\r\nmore\r\n0\r\n\r\n");
        connection.close();
    };
}

// The second chunk size has 17 hex digits, one more than a 64-bit count can hold.
Handler chunk_size_overflow() {
    return [](const Request&, Connection& connection) {
        connection.write(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "4\r\nsome\r\n1FFFFFFFFFFFFFFFF\r\nmore\r\n0\r\n\r\n");
        connection.close();
    };
}

Handler unasked_gzip() {
    return TestServer::reply("200 OK", "Content-Encoding: gzip\r\nLocation: /gz\r\n",
                             std::string(kGzipBody));
}

// The chunk is framed by hand and sent through raw, so that Transfer-Encoding rather than
// Content-Encoding carries gzip. snprintf writes the hex length and its CRLF into the 20-byte
// buffer.
Handler unasked_gzip_coding() {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", kGzipBody.size());
    return raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + std::string(size) +
               std::string(kGzipBody) + "\r\n0\r\n\r\n");
}

// `extra` follows the Location line and must consist of whole "\r\n"-terminated lines.
Handler redirect(std::string status, std::string location, std::string extra) {
    return TestServer::reply(std::move(status), "Location: " + location + "\r\n" + extra);
}

Handler nul_in_header() {
    // The string is built from a string_view literal, so the NUL and everything after it are kept.
    // Built from a plain char pointer, it would stop at the NUL.
    return TestServer::reply("200 OK", std::string("X-Nul: a\0b\r\nLocation: /after-nul\r\n"sv));
}

Handler bad_bytes_in_header() {
    return TestServer::reply(
        "200 OK", "X-Bad: " + std::string(kBadBytesHeaderValue) + "\r\nLocation: /after-bad\r\n");
}

Handler bad_bytes_in_body() {
    return TestServer::reply("200 OK", "Location: /bad-body\r\n", std::string(kBadBytesBody));
}

// For a refused place, a temporary TestServer is created only to take a port number and is gone by
// the end of that statement. server_ then stays null, which url and connections check, and the
// early return skips routing.
Site::Site(Place place, Handler handler) : wrong_scheme_(place.wrong_scheme) {
    switch (place.kind) {
        case Place::Kind::plain:
            server_ = std::make_unique<TestServer>();
            break;
        case Place::Kind::tls:
            server_ = std::make_unique<TestServer>(TestCa::shared().server(place.flaw));
            break;
        case Place::Kind::refused:
            refused_base_ = "http://127.0.0.1:" + std::to_string(TestServer().port());
            return;
    }
    // "*" routes every path of this fresh server to the row's single handler.
    server_->route("*", std::move(handler));
}

std::string Site::url(std::string_view path) const {
    if (!server_) {
        return refused_base_ + std::string(path);
    }
    std::string address = server_->url(path);
    if (wrong_scheme_ && address.starts_with("https:")) {
        address.erase(4, 1);
    } else if (wrong_scheme_) {
        address.insert(4, "s");
    }
    return address;
}

std::string Site::base() const {
    return url("");
}

// A refused place has no server and reports zero connections.
std::size_t Site::connections() const {
    return server_ ? server_->connections() : 0;
}

void HostileTest::SetUpTestSuite() {
    // Runs once for the whole suite, before any row, so the TLS rows with a sound certificate can
    // succeed.
    winhttp::add_trusted_certificate_authority(TestCa::shared().ca_file());
}

void HostileTest::TearDown() {
    // A nonzero depth means a call left COM initialised, or uninitialised, more times than it
    // balanced.
    EXPECT_EQ(co_initialize_depth(), 0);
    EXPECT_EQ(witness.connections(), 0u) << "a redirect reached another protocol's server";
}

// The second field of statm is the number of resident pages. If the file cannot be read, both
// counts stay 0 and the result is 0.
std::size_t current_rss_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0;
    std::size_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t peak_rss_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest residency since the process started, so it never falls between
    // rows.
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // reported in KiB
}

// The margin is 64 MiB on top of three times the body cap.
std::size_t memory_allowance() {
    constexpr std::size_t kMargin = std::size_t{64} * 1024 * 1024;
    std::size_t allowance = 3 * kMaxBodyBytes + kMargin;
#ifdef BREVORA_ADDRESS_SANITIZER
    allowance *= 2;
#endif
    return allowance;
}

}  // namespace brevora::test::hostile
