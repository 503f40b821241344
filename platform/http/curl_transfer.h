#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/charset/text_types.h"
#include "platform/http/curl_body_buffer.h"
#include "platform/http/http_limits.h"
#include "platform/http/transfer_failure.h"

// One synchronous HTTP/1.1 exchange over libcurl, shared by the request object and the
// session layer. Only http and https are ever spoken, also after a redirect; nothing is
// decompressed; no cookie engine, netrc or proxy environment variable is consulted.
namespace brevora::curl {

// Where an exchange ended. libcurl's result codes are translated into these in one place.
enum class Outcome {
    complete,     // the final response arrived whole
    not_sent,     // no connection, or the request could not be written: bad address,
                  // resolve, connect, proxy, TLS or certificate failure, send timeout
    no_response,  // connected, but no complete response head came: timeout, reset,
                  // garbage, or a redirect chain longer than kMaxRedirects
    body_failed,  // the head arrived, the body did not: cut off, timed out or too large
};

// Phase timeouts in milliseconds; 0 means no limit of that phase's own. Resolve and
// connect together bound setting up a connection (TLS included); send is the longest
// silence allowed while the body goes out, receive the longest while waiting for or
// reading the response (checked about once a second). When connect, send and receive all
// have limits, their sum with resolve also bounds the whole exchange, so a server that
// drips bytes cannot hold it forever. total bounds the whole exchange, redirects followed
// included, whatever the phases allow; running out of it fails as a timeout.
struct Timeouts {
    int resolve_ms = 0;
    int connect_ms = 60000;
    int send_ms = 30000;
    int receive_ms = 30000;
    int total_ms = 0;
};

struct TransferRequest {
    std::string method = "GET";
    std::string url;  // absolute http or https URL, already percent-encoded
    // Sent in this order after the request line and Host; a name may repeat. An empty
    // value sends the header with nothing after the colon. libcurl adds no Accept,
    // Content-Type or Expect line of its own.
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;  // sent with a Content-Length for POST and PUT, and for others when not empty
    bool follow_redirects = true;
    Timeouts timeouts;
    std::string proxy;  // "host:port" of an HTTP proxy; empty for a direct connection
    std::string user;   // Basic credentials for the server, sent when user is not empty
    std::string password;
    std::string proxy_user;  // Basic credentials for the proxy, likewise
    std::string proxy_password;
    bool verify_peer = true;  // the chain must lead to a trusted CA and be in date
    bool verify_host = true;  // the certificate must name the host
    std::size_t max_body_bytes = kMaxBodyBytes;
    // true: a longer body is not a failure; the exchange ends, complete, once the first
    // max_body_bytes have arrived (a reader that needs only a page's head reads no more).
    bool keep_body_prefix = false;
};

struct TransferResult {
    Outcome outcome = Outcome::not_sent;
    long status = 0;  // of the final response; 0 when none arrived
    // The final response's head as received, status line first, each line ended by
    // "\r\n", without the empty line that ends it. Only the last response's head is kept
    // when redirects are followed. Bytes are not decoded here (see curl_header_text.h).
    std::string head;
    BodyBuffer body;  // what arrived of the final response's body, at most max_body_bytes
    // A redirect (an answer libcurl goes on from, see redirect_rule.h) was being followed
    // when the exchange ended or before: the first request went out and was answered,
    // whatever became of the hops after it.
    bool redirected = false;
    // Why the outcome is not complete, as finely as libcurl told it; none when complete.
    TransferFailure failure = TransferFailure::none;
};

// Whether this libcurl speaks both http and https.
bool http_and_https_available();

// Performs the exchange. Header lines that valid_header refuses fail it before anything
// is sent.
TransferResult perform(const TransferRequest& request);

// Whether a header line can be sent as given: a non-empty name of printable ASCII without
// spaces, ':' or ';', and a value without CR, LF or NUL (no smuggled extra lines).
bool valid_header(std::string_view name, std::string_view value);

// Whether a method can go on the request line: a non-empty token ("GET", "PROPFIND").
bool valid_method(std::string_view method);

// Adds a PEM file of CA certificates trusted, beside the system's store, by every later
// TLS connection of the process. The file is read when the next connection is set up.
void add_trusted_ca_file(std::string pem_path);

}  // namespace brevora::curl
