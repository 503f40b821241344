#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/charset/text_types.h"
#include "platform/http/curl_body_buffer.h"
#include "platform/http/http_limits.h"
#include "platform/http/transfer_failure.h"

// One synchronous HTTP/1.1 exchange over libcurl, shared by the request object, the
// session layer and the command line. Only http and https are ever spoken, also after a
// redirect; nothing is decompressed unless the caller asks (decode_content); no netrc is consulted,
// cookies only for a caller that hands in a jar, and proxy environment variables only for a request
// that asks for them.
namespace brevora::curl {

class CookieJar;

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
// included, whatever the phases allow; running out of it fails as a timeout. The defaults
// are the request object's own, before any SetTimeouts call.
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
    // true: where proxy is empty, the proxy comes from the environment as libcurl reads it
    // (http_proxy, https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY; never HTTP_PROXY,
    // which a CGI server fills from a request's Proxy header), and the hosts of no_proxy or
    // NO_PROXY go direct whatever the proxy. false: the environment is never read.
    bool proxy_from_environment = false;
    // Hosts reached directly whatever the proxy, in libcurl's form ("a.test,.b.test", "*"
    // for all); with proxy_from_environment it takes the place of no_proxy. Unset: none,
    // or the environment's.
    std::optional<std::string> no_proxy{};
    std::string user;  // Basic credentials for the server, sent when user is not empty
    std::string password;
    std::string proxy_user;  // Basic credentials for the proxy, likewise
    std::string proxy_password;
    bool verify_peer = true;  // the chain must lead to a trusted CA and be in date
    bool verify_host = true;  // the certificate must name the host
    std::size_t max_body_bytes = kMaxBodyBytes;
    // true: a longer body is not a failure; the exchange ends, complete, once the first
    // max_body_bytes have arrived (a reader that needs only a page's head reads no more).
    bool keep_body_prefix = false;
    // Not null: libcurl's cookie engine runs for this exchange, sends what the jar holds
    // as it decides (domain, path, secure), and the jar holds what the engine held at the
    // end. Null: no cookie is kept from one exchange to the next (the window's requests
    // carry only a Cookie line of the caller's own).
    CookieJar* cookies = nullptr;
    // true: a body with a Content-Encoding libcurl knows (gzip, deflate, br) is decoded, as
    // a browser does even when it did not offer that coding; the request stays as it is,
    // with no Accept-Encoding line but the caller's own. The decoded bytes count against
    // max_body_bytes. false: the body's bytes as they came.
    bool decode_content = false;
    // true: the failures the window's callers never told apart are named (silence, not_http,
    // too_many_files); false: they read as timeout, bad_address or no_response, and connect,
    // as the window's scripts have always seen them.
    bool named_failures = false;
};

struct TransferResult {
    Outcome outcome = Outcome::not_sent;
    long status = 0;  // of the final response; 0 when none arrived
    // The final response's head as received, status line first, each line ended by
    // "\r\n", without the empty line that ends it. Only the last response's head is kept
    // when redirects are followed. Bytes are not decoded here (see header_text.h).
    std::string head;
    BodyBuffer body;  // what arrived of the final response's body, at most max_body_bytes
    // A redirect (an answer libcurl goes on from, see redirect_rule.h) was being followed
    // when the exchange ended or before: the first request went out and was answered,
    // whatever became of the hops after it.
    bool redirected = false;
    // Why the outcome is not complete, as finely as libcurl told it; none when complete.
    TransferFailure failure = TransferFailure::none;
};

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// A request as the request object's members set it up, typed: what the object and every
// client that builds the same request without one (the command line) hand to
// build_transfer_request, the one place where it becomes a TransferRequest. The numbers
// these fields stand for are in request_options.h.
struct RequestOptions {
    std::string method;  // valid once opened
    std::string url;     // percent-encoded, http or https, once opened
    bool secure = false;
    HeaderLines headers;  // as set_request_header left them, UTF-8
    Timeouts timeouts;
    std::string proxy_list;  // in the object's form (see select_proxy); empty: direct
    bool follow_redirects = true;
    std::int32_t ignore_flags = 0;      // bits of kIgnoreAllCertificateErrors
    std::size_t body_prefix_bytes = 0;  // > 0: keep this much of the body and end there
};

// Open's rule: a valid method and an absolute http or https address (raw UTF-8 and spaces
// are percent-encoded). Sets method, url and secure and answers none, or changes nothing
// and answers why not.
TransferFailure open_request(RequestOptions& options, std::string_view method,
                             std::string_view url);

// SetRequestHeader's rule: replaces the first header of that name (ASCII case ignored), else
// adds it at the end; an empty value removes every header of that name. False, with
// nothing changed, for a line valid_header refuses.
bool set_request_header(HeaderLines& headers, std::string_view name, std::string_view value);

// The transfer's request for an opened request and its body: the proxy picked from the
// list for the address's scheme, the ignore flags read as the checks they leave, the body
// prefix as a cap. A proxy list select_proxy cannot read means a direct connection.
TransferRequest build_transfer_request(const RequestOptions& options, Bytes body);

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

// Whether the file holds at least one PEM certificate that parses: a file that cannot be
// read, or holds none, would otherwise fail every later TLS connection one by one.
bool holds_pem_certificate(const std::string& pem_path);

}  // namespace brevora::curl
