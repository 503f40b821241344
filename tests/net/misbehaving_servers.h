#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/test_server.h"

// Servers that misbehave in one way each, for the tables that check every HTTP path of the
// program against them: the clients, the shortening services and the resolve command.
// Every handler writes what a hostile or broken server would and then ends the connection
// its own way; none holds a large body in memory.
namespace brevora::test::hostile {

// The body that drip_body sends.
inline constexpr std::string_view kDripBody = "0123456789abcdefghij";
// What reset_in_body sends of the 100 bytes it announces.
inline constexpr std::string_view kPartialBody = "partial";
// The bytes unasked_gzip answers with: "http://t.cn/gz" compressed by gzip.
std::string_view gzip_body();
// A body with NUL bytes, lone GBK lead bytes and invalid UTF-8; the NUL comes after
// "head", so Text made of it is "head".
std::string_view bad_bytes_body();
// A header value with the same kinds of bytes (and no NUL); bad_bytes_in_header sends it.
std::string_view bad_bytes_header_value();

Handler raw(std::string bytes);  // writes these bytes, whatever they are, and closes
Handler reset_in_head();         // part of a status line and header, then a reset
// Announces 100 bytes, sends kPartialBody, then a reset. `headers` are whole lines.
Handler reset_in_body(std::string status = "200 OK", std::string headers = {});
Handler silent();     // reads the request and never answers
Handler drip_head();  // a whole response, one byte per second
Handler drip_body();  // the head at once, then kDripBody one byte per second
Handler many_header_lines(std::size_t count);
Handler many_cookies(std::size_t count);   // as many Set-Cookie lines, each a new name
Handler interim_flood(std::size_t count);  // that many "102 Processing" answers first
Handler trailer_flood(std::size_t count);  // a chunked body, then that many trailer lines
Handler long_header_line(std::size_t size);
// A head without a length and `mebibytes` MiB of 'x', ended by closing the connection.
Handler endless_body(std::size_t mebibytes, std::string status = "200 OK",
                     std::string headers = {});
// A head announcing `size` bytes, four of them, then silence.
Handler announced_body(std::size_t size, std::string status = "200 OK", std::string headers = {});
Handler bad_chunk_size();       // a chunk size that is no hexadecimal number
Handler chunk_size_overflow();  // a chunk size no 64-bit count can hold
Handler unasked_gzip();         // Content-Encoding: gzip although the client asked for none
// The same bytes as a gzip transfer coding of a chunked body, also unasked.
Handler unasked_gzip_coding();
Handler redirect(std::string status, std::string location, std::string extra = {});
Handler nul_in_header();        // a header line with a NUL byte, then a Location line
Handler bad_bytes_in_header();  // a header line with invalid bytes, then a Location line
Handler bad_bytes_in_body();    // 200 OK with bad_bytes_body()

// Where a row's server stands: plain HTTP, HTTPS with a certificate of the given flaw, or
// a port on which nothing listens. With `wrong_scheme` the address names the other scheme
// than the server speaks (https for a plain server, http for a TLS one).
struct Place {
    enum class Kind { plain, tls, refused };
    Kind kind = Kind::plain;
    CertificateFlaw flaw = CertificateFlaw::none;
    bool wrong_scheme = false;

    static Place plain() { return {}; }
    static Place tls(CertificateFlaw flaw) { return {Kind::tls, flaw, false}; }
    static Place refused() { return {Kind::refused, CertificateFlaw::none, false}; }
    static Place plain_named_https() { return {Kind::plain, CertificateFlaw::none, true}; }
    static Place tls_named_http() { return {Kind::tls, CertificateFlaw::none, true}; }
};

// A fresh server for one row, answering every path with one handler.
class Site {
public:
    Site(Place place, Handler handler);
    // The address of `path` there; for a refused place, on a port nothing listens on.
    std::string url(std::string_view path = "/") const;
    // The address without the trailing "/": what the shortening services take.
    std::string base() const;
    std::size_t connections() const;

private:
    std::unique_ptr<TestServer> server_;
    std::string refused_base_;
    bool wrong_scheme_ = false;
};

// The TLS rows every table ends with: a sound certificate, then each flaw.
struct NamedFlaw {
    const char* name;
    CertificateFlaw flaw;
};
inline constexpr NamedFlaw kCertificates[] = {
    {"TLS, sound certificate", CertificateFlaw::none},
    {"TLS, expired certificate", CertificateFlaw::expired},
    {"TLS, self-signed certificate", CertificateFlaw::self_signed},
    {"TLS, certificate for another host", CertificateFlaw::wrong_host},
    {"TLS, certificate of an unknown CA", CertificateFlaw::unknown_ca},
};

// The fixture of the tables: the session client trusts the test CA (so only a flawed
// certificate fails), and after each test COM is balanced and nothing reached the witness.
class HostileTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Listens where the redirects to other protocols point: nothing may connect to it.
    TestServer witness;
};

// Wall time of one call, for the hang guards: a generous bound, not a benchmark.
template <class Call>
std::chrono::duration<double> wall_time(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
}

// The process's resident memory now and its peak so far, in bytes.
std::size_t current_rss_bytes();
std::size_t peak_rss_bytes();

// How far above the memory in use before a big-body row the peak may climb: three times
// the body cap and a margin, doubled under AddressSanitizer, whose quarantine keeps freed
// blocks resident for a while.
std::size_t memory_allowance();

}  // namespace brevora::test::hostile
