#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/charset/text_types.h"
#include "platform/http/request_options.h"
#include "platform/http/transfer_failure.h"

// A small synchronous HTTP(S) session layer in the shape the session client is written
// against: a session (proxy settings), a connection (host and port) and a request (verb,
// path, options, headers), each an owned handle; strings are UTF-16. Only http and https
// exist here. Every call reports success as true or a non-null handle and nothing else.
namespace brevora::winhttp {

struct SessionState;
struct ConnectionState;
struct RequestState;

struct CloseHandle {
    void operator()(SessionState* session) const;
    void operator()(ConnectionState* connection) const;
    void operator()(RequestState* request) const;
};

// Owned handles; a default-constructed one is the null handle. Destroying a handle closes
// it. A request keeps its connection's and session's settings alive by itself.
using Session = std::unique_ptr<SessionState, CloseHandle>;
using Connection = std::unique_ptr<ConnectionState, CloseHandle>;
using Request = std::unique_ptr<RequestState, CloseHandle>;

enum class Scheme { http = 1, https = 2 };
enum class AccessType { no_proxy = 1, named_proxy = 3 };
enum class AuthTarget { server = 0, proxy = 1 };

// Option numbers and the values they take. disable_feature takes kDisableCookies and/or
// kDisableRedirects (there is no cookie engine, so the first only confirms that); enable_feature
// takes kEnableSslRevocation, accepted and not performed. Any other value is refused.
// security_flags takes kIgnoreCertificateErrors (or 0): certificate errors then do not stop
// the exchange.
enum class Option : std::uint32_t {
    security_flags = 31,
    disable_feature = 63,
    enable_feature = 79
};
inline constexpr std::uint32_t kIgnoreCertificateErrors = curl::kIgnoreAllCertificateErrors;
inline constexpr std::uint32_t kDisableCookies = 1;
inline constexpr std::uint32_t kDisableRedirects = 2;
inline constexpr std::uint32_t kEnableSslRevocation = 1;

struct UrlComponents {
    Scheme scheme = Scheme::http;
    std::u16string host;
    std::uint16_t port = 0;     // the scheme's default when the URL names none
    std::u16string path;        // empty when the URL has none
    std::u16string extra_info;  // the query, "?" included; empty when none
};

bool check_platform();
// Fails for anything but an absolute http or https URL with a host.
bool crack_url(std::u16string_view url, UrlComponents& components);

// proxy_name: for named_proxy, "host:port" or "http=host:port" (the proxy for http URLs).
Session open_session(AccessType access, std::u16string_view proxy_name);
// Port 0 stands for the scheme's default.
Connection connect(const Session& session, std::u16string_view host, std::uint16_t port);
// An empty verb is "GET". Characters outside ASCII in the object name go out as
// percent-encoded UTF-8.
Request open_request(const Connection& connection, std::u16string_view verb,
                     std::u16string_view object_name, bool secure);

// 0 or -1: no limit for that phase; other negative values fail.
bool set_timeouts(const Request& request, int resolve_ms, int connect_ms, int send_ms,
                  int receive_ms);
// Basic credentials for the server or the proxy.
bool set_credentials(const Request& request, AuthTarget target, std::u16string_view user,
                     std::u16string_view password);
bool set_option(const Request& request, Option option, std::uint32_t value);
// Header lines separated by "\r\n", sent in this order as UTF-8; empty lines are ignored.
// A line without a colon, an invalid name, or a CR or LF inside a line fails the call and
// adds none of the lines.
bool add_request_headers(const Request& request, std::u16string_view headers);

// Sends the request. Fails when no connection could be made or the request could not be
// written (refused, unresolvable, TLS or certificate failure, send timeout).
bool send_request(const Request& request, const Bytes& body);
// Waits for the response head, following redirects unless they are disabled (every answer
// that redirect_rule.h counts, whatever its 3xx code). Fails when none arrives, it cannot
// be parsed, or a redirect cannot be followed (a scheme other than http and https, a loop,
// a hop that cannot be reached).
bool receive_response(const Request& request);
// The number of body bytes that can be read now; 0 at the end of the body. When the body
// failed, 1 is reported after the last byte that arrived, so the next read_data fails.
bool query_data_available(const Request& request, std::size_t& count);
// Reads up to `count` body bytes. Fails when the body was cut off, timed out or passed
// kMaxBodyBytes; the bytes that arrived before that are all delivered first.
bool read_data(const Request& request, std::uint8_t* buffer, std::size_t count, std::size_t& read);
// Reads every body byte that has arrived into `body` (replacing what it held), as read_data
// with a count of query_data_available's; a body that arrived in one block is handed over
// without a copy.
bool read_all_data(const Request& request, Bytes& body);
// Why the last send_request, receive_response or read_data failed; none when nothing did.
TransferFailure transfer_failure(const Request& request);
// The final response's head, status line first, each line ended by "\r\n", as UTF-16.
// No empty line follows the last header line. Bytes that are not UTF-8 are read in the
// program's code page. With buffer null, or size_in_bytes too small, sets size_in_bytes to
// the size needed (terminating NUL included) and fails; on success writes the text and a
// NUL and sets size_in_bytes to the size of the text without the NUL.
bool query_raw_headers(const Request& request, char16_t* buffer, std::size_t& size_in_bytes);

// Certificates are verified against the system's store and against every CA added here
// (a PEM file), for the rest of the process. Tests use it for their own CA.
void add_trusted_certificate_authority(const std::string& pem_path);

}  // namespace brevora::winhttp
