/*
 * Implements a WinHTTP-style call sequence on top of the libcurl transfer in curl_transfer.h.
 * open_session keeps the proxy settings, connect adds host and port, and open_request builds the
 * method and full URL from them. The setters and add_request_headers fill the RequestState.
 * send_request hands it to curl::perform, which runs the whole exchange at once, redirects
 * included, and stores the outcome. The other calls only read that stored result: receive_response
 * marks the request received, and the body and head queries work only after that. Each state
 * struct is owned by its handle, and CloseHandle deletes it.
 */
#include "platform/http/winhttp.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "platform/charset/unicode.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/curl_url.h"
#include "platform/http/header_text.h"

namespace brevora::winhttp {

// Copied by value into each connection and each request, so a request keeps its proxy settings
// whatever later happens to the session handle.
struct SessionState {
    AccessType access = AccessType::no_proxy;
    std::string proxy_list;
};

// The host is held in UTF-8; open_request turns port 0 into 80 or 443, depending on `secure`.
struct ConnectionState {
    SessionState session;
    std::string host;
    std::uint16_t port = 0;  // 0: the scheme's default
};

// send_request moves the stage to sent, or back to opened when nothing went out. receive_response
// then moves it to received, which every body and head query requires.
struct RequestState {
    enum class Stage { opened, sent, received };

    SessionState session;
    std::string method;
    std::string url;
    bool secure = false;
    curl::Timeouts timeouts;
    std::string user;
    std::string password;
    std::string proxy_user;
    std::string proxy_password;
    bool follow_redirects = true;
    bool verify_certificates = true;
    std::vector<std::pair<std::string, std::string>> headers;

    Stage stage = Stage::opened;
    curl::TransferResult result;
    std::optional<std::u16string> head_text;  // the head decoded, once asked for
    bool failure_reported = false;            // read_data has told of a failed body
};

void CloseHandle::operator()(SessionState* session) const {
    delete session;
}
void CloseHandle::operator()(ConnectionState* connection) const {
    delete connection;
}
void CloseHandle::operator()(RequestState* request) const {
    delete request;
}

namespace {

constexpr std::uint16_t kDefaultHttpPort = 80;
constexpr std::uint16_t kDefaultHttpsPort = 443;

// True while the body ended in failure and no read has reported it yet. The reads first hand over
// whatever bytes arrived and fail only once those run out.
bool body_pending_failure(const RequestState& state) {
    return state.result.outcome == curl::Outcome::body_failed && !state.failure_reported;
}

std::string_view trim_leading_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

bool check_platform() {
    return curl::http_and_https_available();
}

bool crack_url(std::u16string_view url, UrlComponents& components) {
    const auto parsed = curl::parse_http_url(unicode_to_utf8(url));
    if (!parsed) {
        return false;
    }
    components.scheme = parsed->secure ? Scheme::https : Scheme::http;
    components.host = utf8_to_unicode(parsed->host);
    components.port = parsed->port;
    components.path = utf8_to_unicode(parsed->path);
    components.extra_info = utf8_to_unicode(parsed->query);
    return true;
}

Session open_session(AccessType access, std::u16string_view proxy_name) {
    // With a named proxy, an empty list or one that select_proxy rejects for plain http yields an
    // empty session. The proxy is picked again for each request's scheme in send_request.
    Session session(new SessionState{access, {}});
    if (access == AccessType::named_proxy) {
        session->proxy_list = unicode_to_utf8(proxy_name);
        if (session->proxy_list.empty() || !curl::select_proxy(session->proxy_list, false)) {
            return {};
        }
    }
    return session;
}

Connection connect(const Session& session, std::u16string_view host, std::uint16_t port) {
    if (!session || host.empty()) {
        return {};
    }
    return Connection(new ConnectionState{*session, unicode_to_utf8(host), port});
}

Request open_request(const Connection& connection, std::u16string_view verb,
                     std::u16string_view object_name, bool secure) {
    if (!connection) {
        return {};
    }
    Request request(new RequestState);
    request->session = connection->session;
    // An empty verb means GET.
    request->method = verb.empty() ? "GET" : unicode_to_utf8(verb);
    request->secure = secure;
    // Example: port 0 with secure gives 443, port 0 without it gives 80, and port 8080 is kept
    // either way.
    const std::uint16_t port = connection->port != 0 ? connection->port
                               : secure              ? kDefaultHttpsPort
                                                     : kDefaultHttpPort;
    request->url = curl::compose_http_url(secure, connection->host, port,
                                          curl::encode_url_bytes(unicode_to_utf8(object_name)));
    // The URL is parsed again after composing, so a host or path that yields no valid http URL
    // refuses the request here rather than at send.
    if (!curl::valid_method(request->method) || !curl::parse_http_url(request->url)) {
        return {};
    }
    return request;
}

bool set_timeouts(const Request& request, int resolve_ms, int connect_ms, int send_ms,
                  int receive_ms) {
    // Any value below -1, such as -2, fails the whole call and leaves the earlier timeouts in
    // place.
    if (!request || std::min({resolve_ms, connect_ms, send_ms, receive_ms}) < -1) {
        return false;
    }
    // -1 and 0 both mean no limit.
    request->timeouts = {.resolve_ms = std::max(resolve_ms, 0),
                         .connect_ms = std::max(connect_ms, 0),
                         .send_ms = std::max(send_ms, 0),
                         .receive_ms = std::max(receive_ms, 0)};
    return true;
}

bool set_credentials(const Request& request, AuthTarget target, std::u16string_view user,
                     std::u16string_view password) {
    if (!request) {
        return false;
    }
    // Any target other than the server sets the proxy's credentials.
    const bool server = target == AuthTarget::server;
    (server ? request->user : request->proxy_user) = unicode_to_utf8(user);
    (server ? request->password : request->proxy_password) = unicode_to_utf8(password);
    return true;
}

bool set_option(const Request& request, Option option, std::uint32_t value) {
    if (!request) {
        return false;
    }
    if (option == Option::security_flags) {
        // Only 0 or the single ignore flag is accepted; 0 turns certificate checks back on after
        // an earlier ignore.
        if (value != 0 && value != kIgnoreCertificateErrors) {
            return false;
        }
        request->verify_certificates = value == 0;
        return true;
    }
    if (option == Option::disable_feature) {
        // The value must be non-zero and hold no bits beyond the two known ones. kDisableCookies
        // alone is accepted and changes nothing.
        if (value == 0 || (value & ~(kDisableCookies | kDisableRedirects)) != 0) {
            return false;
        }
        // Cookies: there is no cookie engine to disable; callers send their own.
        if ((value & kDisableRedirects) != 0) {
            request->follow_redirects = false;
        }
        return true;
    }
    // Revocation checking is accepted and not performed: OpenSSL through libcurl can only
    // check revocation with CRL files or stapled OCSP answers, which would fail most
    // servers rather than protect against revoked certificates.
    return option == Option::enable_feature && value == kEnableSslRevocation;
}

// All or nothing: lines collect in a local vector and are appended only when every one passes, so
// a bad line leaves the request's headers as they were.
bool add_request_headers(const Request& request, std::u16string_view headers) {
    if (!request) {
        return false;
    }
    const std::string text = unicode_to_utf8(headers);
    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(16);  // a request's header block, without regrowing
    std::size_t start = 0;
    // `<=` lets a last line without CRLF be read. Example "A: 1\r\n": the line "A: 1" moves start
    // to 6, the empty tail moves it to 8, and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 2;
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(':');
        // A non-empty line without a colon fails the whole call.
        if (colon == std::string_view::npos) {
            return false;
        }
        std::string name(line.substr(0, colon));
        // Only leading blanks of the value are trimmed; trailing ones stay.
        std::string value(trim_leading_blanks(line.substr(colon + 1)));
        if (!curl::valid_header(name, value)) {
            return false;
        }
        lines.emplace_back(std::move(name), std::move(value));
    }
    request->headers.insert(request->headers.end(), std::make_move_iterator(lines.begin()),
                            std::make_move_iterator(lines.end()));
    return true;
}

bool send_request(const Request& request, const Bytes& body) {
    if (!request) {
        return false;
    }
    RequestState& state = *request;
    // The method, address and lines are lent to the transfer and come back after it (a
    // request may be sent again): copying them cost more than the lines' checks.
    curl::TransferRequest transfer;
    transfer.method = std::move(state.method);
    transfer.url = std::move(state.url);
    transfer.headers = std::move(state.headers);
    transfer.body = body;
    transfer.follow_redirects = state.follow_redirects;
    transfer.timeouts = state.timeouts;
    // The proxy is chosen by this request's scheme; when select_proxy finds none, the proxy is
    // left empty.
    if (state.session.access == AccessType::named_proxy) {
        transfer.proxy = curl::select_proxy(state.session.proxy_list, state.secure).value_or("");
    }
    transfer.user = state.user;
    transfer.password = state.password;
    transfer.proxy_user = state.proxy_user;
    transfer.proxy_password = state.proxy_password;
    transfer.verify_peer = state.verify_certificates;
    transfer.verify_host = state.verify_certificates;

    state.result = curl::perform(transfer);
    state.method = std::move(transfer.method);
    state.url = std::move(transfer.url);
    state.headers = std::move(transfer.headers);
    // The cached head text and the reported failure belong to the previous response, so they are
    // reset for the new one.
    state.head_text.reset();
    state.failure_reported = false;
    // Redirects are followed while the response is awaited, so a hop after the first that
    // cannot be made (another scheme, a host that refuses) fails receive_response: the
    // request itself went out and was answered.
    const bool sent = state.result.outcome != curl::Outcome::not_sent || state.result.redirected;
    state.stage = sent ? RequestState::Stage::sent : RequestState::Stage::opened;
    return sent;
}

bool receive_response(const Request& request) {
    // Fails before any send, and also when a redirected request ended as not_sent or no_response.
    if (!request || request->stage == RequestState::Stage::opened ||
        request->result.outcome == curl::Outcome::no_response ||
        request->result.outcome == curl::Outcome::not_sent) {
        return false;
    }
    request->stage = RequestState::Stage::received;
    return true;
}

bool query_data_available(const Request& request, std::size_t& count) {
    // Once a body failure has been reported, every later query fails too.
    if (!request || request->stage != RequestState::Stage::received || request->failure_reported) {
        return false;
    }
    // Everything that has arrived, not one block of it: a reader sizing its buffer by this
    // then grows it once instead of by a block per call (and copying all it had each time).
    count = request->result.body.size();
    if (count == 0 && body_pending_failure(*request)) {
        count = 1;  // the failure is what is left to read
    }
    return true;
}

bool read_data(const Request& request, std::uint8_t* buffer, std::size_t count, std::size_t& read) {
    read = 0;
    if (!request || request->stage != RequestState::Stage::received || request->failure_reported ||
        (buffer == nullptr && count > 0)) {
        return false;
    }
    read = request->result.body.read(buffer, count);
    // A failure is reported only when nothing was read and some bytes were asked for, so a call
    // with count 0 never triggers it.
    if (read == 0 && count > 0 && body_pending_failure(*request)) {
        request->failure_reported = true;
        return false;
    }
    return true;
}

// Clears `body` first, so the caller finds it empty on every failed call.
bool read_all_data(const Request& request, Bytes& body) {
    body.clear();
    if (!request || request->stage != RequestState::Stage::received || request->failure_reported) {
        return false;
    }
    body = request->result.body.take_all();
    if (body.empty() && body_pending_failure(*request)) {
        request->failure_reported = true;
        return false;
    }
    return true;
}

TransferFailure transfer_failure(const Request& request) {
    // Gives none for an empty handle.
    return request ? request->result.failure : TransferFailure::none;
}

bool query_raw_headers(const Request& request, char16_t* buffer, std::size_t& size_in_bytes) {
    if (!request || request->stage != RequestState::Stage::received) {
        return false;
    }
    // Asked twice in a row, for the size and then for the text.
    if (!request->head_text) {
        request->head_text = curl::decode_header_text(request->result.head);
    }
    const std::u16string& text = *request->head_text;
    // Counts the terminating NUL: 10 characters need 22 bytes. On success `size_in_bytes` becomes
    // 20, the size without the NUL.
    const std::size_t needed = (text.size() + 1) * sizeof(char16_t);
    // A null or short buffer gets the needed size back and false, which is how a caller learns
    // what to allocate.
    if (buffer == nullptr || size_in_bytes < needed) {
        size_in_bytes = needed;
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    size_in_bytes = text.size() * sizeof(char16_t);
    return true;
}

void add_trusted_certificate_authority(const std::string& pem_path) {
    // The file joins the process-wide trusted store, which is rebuilt for the next connection, so
    // it affects every later connection and not only this caller's.
    curl::add_trusted_ca_file(pem_path);
}

}  // namespace brevora::winhttp
