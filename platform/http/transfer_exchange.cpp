#include "platform/http/transfer_exchange.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/charset/ascii.h"
#include "platform/http/curl_url.h"
#include "platform/http/redirect_rule.h"

namespace brevora::curl {
namespace {

long status_of(std::string_view status_line) {
    const std::size_t space = status_line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
        std::from_chars(status_line.data() + space + 1, status_line.data() + status_line.size(),
                        status);
    }
    return status;
}

// Whether a header line names a transfer coding other than chunked. libcurl undoes gzip,
// deflate and brotli transfer codings although this client never offers them (it sends no
// TE line), so such a body would come out as bytes the server never sent, inflated by a
// decompressor working on hostile input. The response is refused instead.
bool unasked_transfer_coding(std::string_view line) {
    constexpr std::string_view kName = "Transfer-Encoding:";
    if (!starts_with_ignoring_ascii_case(line, kName)) {
        return false;
    }
    std::string_view codings = line.substr(kName.size());
    for (;;) {
        const std::size_t comma = codings.find(',');
        std::string_view coding = codings.substr(0, comma);
        while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
            coding.remove_prefix(1);
        }
        while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
            coding.remove_suffix(1);
        }
        if (!coding.empty() && !equal_ignoring_ascii_case(coding, "chunked")) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        codings.remove_prefix(comma + 1);
    }
}

std::optional<HttpUrl> origin_of(std::string_view url) {
    auto parsed = parse_http_url(url);
    if (parsed) {
        parsed->path.clear();
        parsed->query.clear();
    }
    return parsed;
}

bool same_origin(const std::optional<HttpUrl>& a, const std::optional<HttpUrl>& b) {
    return a && b && a->secure == b->secure && a->port == b->port &&
           equal_ignoring_ascii_case(a->host, b->host);
}

// Before each hop's request is written: the whole Referer to the request's own origin,
// the cut one anywhere else.
void choose_referer(const PerformState& state, RefererLine& referer) {
    const char* hop = nullptr;
    curl_easy_getinfo(state.handle, CURLINFO_EFFECTIVE_URL, &hop);
    const auto hop_origin = hop != nullptr ? origin_of(hop) : std::nullopt;
    std::string_view line = "Referer:";  // libcurl then sends no such line
    if (same_origin(hop_origin, origin_of(state.request.url))) {
        line = referer.whole;
    } else if (!referer.cut.empty() && hop_origin && (hop_origin->secure || !referer.secure_cut)) {
        line = referer.cut;
    }
    line.copy(referer.line, line.size());
    referer.line[line.size()] = '\0';
}

}  // namespace

std::vector<RefererLine> prepare_referers(curl_slist* list) {
    constexpr std::string_view kName = "Referer:";
    std::vector<RefererLine> referers;
    for (curl_slist* node = list; node != nullptr; node = node->next) {
        const std::string_view line(node->data);
        if (!starts_with_ignoring_ascii_case(line, kName)) {
            continue;
        }
        RefererLine referer{
            .line = node->data, .whole = std::string(line), .cut = {}, .secure_cut = false};
        std::string_view value = line.substr(kName.size());
        while (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        if (const auto from = origin_of(value)) {
            const bool default_port = from->port == (from->secure ? 443 : 80);
            referer.cut.assign(kName).append(from->secure ? " https://" : " http://");
            referer.cut.append(from->host);
            if (!default_port) {
                referer.cut.append(":").append(std::to_string(from->port));
            }
            referer.cut.append("/");
            referer.secure_cut = from->secure;
        }
        if (referer.cut.size() > referer.whole.size()) {
            referer.cut.clear();  // no room in the list's copy; sending none is safe
        }
        referers.push_back(std::move(referer));
    }
    return referers;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<PerformState*>(user);
    const std::size_t total = size * count;
    state.last_activity = Clock::now();
    std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {  // a new response: a redirect target or after a 1xx
        state.result.head.clear();
        state.result.body.clear();
        state.head_complete = false;
    } else if (state.head_complete) {
        return total;  // trailers of a chunked body are no part of the head
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (unasked_transfer_coding(line)) {
        return 0;
    }
    if (!line.empty()) {
        state.result.head.append(line).append("\r\n");
        return total;
    }
    const long status = status_of(state.result.head);
    if (status >= 100 && status < 200) {
        return total;  // an interim response; the real one follows
    }
    state.head_complete = true;
    const bool redirect_followed =
        state.request.follow_redirects && answer_redirects(status, state.result.head);
    if (redirect_followed) {
        state.connected = false;  // until the next hop's connection stands
        state.result.redirected = true;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (state.request.method != "HEAD" && !redirect_followed && announced > 0 &&
        !state.request.keep_body_prefix &&
        static_cast<std::uint64_t>(announced) > state.request.max_body_bytes) {
        return 0;  // refuse a body announced too large before any of it is read
    }
    if (state.request.method != "HEAD" && !redirect_followed && announced > 0) {
        // One buffer of the announced size: no regrowth, no assembly from blocks later.
        state.result.body.expect(static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(announced), state.request.max_body_bytes)));
    }
    return total;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<PerformState*>(user);
    const std::size_t total = size * count;
    state.last_activity = Clock::now();
    BodyBuffer& body = state.result.body;
    const std::size_t room = state.request.max_body_bytes - body.size();
    body.append(reinterpret_cast<const std::uint8_t*>(data), std::min(total, room));
    if (total > room && state.request.keep_body_prefix) {
        state.body_prefix_kept = true;
    }
    return total <= room ? total : CURL_WRITEFUNC_ERROR;
}

int on_request_ready(void* user, char*, char*, int, int) {
    auto& state = *static_cast<PerformState*>(user);
    state.connected = true;
    state.head_complete = false;
    state.uploaded = 0;
    state.downloaded = 0;
    state.last_activity = Clock::now();
    state.result.head.clear();
    state.result.body.clear();
    if (state.referers != nullptr) {
        for (RefererLine& referer : *state.referers) {
            choose_referer(state, referer);
        }
    }
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this at least once a second. A connected hop on which no byte has moved
// for longer than the send or receive timeout (send while the body is still going out) is
// ended here: libcurl's own low-speed check averages over seconds and lets a server that
// sent a little and then fell silent hold the exchange much longer.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& state = *static_cast<PerformState*>(user);
    const auto now = Clock::now();
    if (downloaded != state.downloaded || uploaded != state.uploaded) {
        state.downloaded = downloaded;
        state.uploaded = uploaded;
        state.last_activity = now;
        return 0;
    }
    const Timeouts& timeouts = state.request.timeouts;
    const int limit_ms = state.sending_body() ? timeouts.send_ms : timeouts.receive_ms;
    if (!state.connected || limit_ms <= 0 ||
        now - state.last_activity <= std::chrono::milliseconds(limit_ms)) {
        return 0;
    }
    state.stalled = true;
    return 1;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t opened = ::socket(address->family, address->socktype, address->protocol);
    if (opened == CURL_SOCKET_BAD) {
        static_cast<PerformState*>(user)->socket_error = errno;
    }
    return opened;
}

int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type != CURLINFO_TEXT) {
        return 0;
    }
    // "Uses proxy env variable http_proxy == '...'", written once libcurl has decided on
    // that proxy (no_proxy not matching); no_proxy itself is announced the same way.
    constexpr std::string_view kUses = "Uses proxy env variable ";
    const std::string_view text(data, size);
    if (text.starts_with(kUses) &&
        !starts_with_ignoring_ascii_case(text.substr(kUses.size()), "no_proxy")) {
        static_cast<PerformState*>(user)->environment_proxy = true;
    }
    return 0;
}

bool environment_names_proxy() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The one place where libcurl's result codes become outcomes. What matters is how far the
// exchange got: a failure before a connection stood for the request (bad address,
// resolve, connect, proxy, TLS, certificate) is not_sent whatever its code.
Outcome classify(CURLcode code, const PerformState& state) {
    if (code == CURLE_OK || state.body_prefix_kept) {
        return state.head_complete ? Outcome::complete : Outcome::no_response;
    }
    if (code == CURLE_TOO_MANY_REDIRECTS) {
        return Outcome::no_response;
    }
    if (!state.connected || code == CURLE_SEND_ERROR) {
        return Outcome::not_sent;
    }
    if (state.head_complete) {
        return Outcome::body_failed;
    }
    if (code == CURLE_OPERATION_TIMEDOUT || state.stalled) {
        long redirects = 0;
        curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &redirects);
        return redirects == 0 && state.sending_body() ? Outcome::not_sent : Outcome::no_response;
    }
    return Outcome::no_response;
}

TransferFailure failure_of(CURLcode code, Outcome outcome, const PerformState& state) {
    if (outcome == Outcome::complete) {
        return TransferFailure::none;
    }
    const bool proxied = !state.request.proxy.empty() || state.environment_proxy;
    const bool named = state.request.named_failures;
    if (named && code == CURLE_COULDNT_CONNECT && !state.connected &&
        (state.socket_error == EMFILE || state.socket_error == ENFILE)) {
        return TransferFailure::too_many_files;
    }
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return TransferFailure::bad_address;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // libcurl's answer to a reply that does not start as HTTP ("HTTP/0.9").
            return named && state.connected ? TransferFailure::not_http
                                            : TransferFailure::bad_address;
        case CURLE_WEIRD_SERVER_REPLY:
            // Before a status line was read, the reply was none; after it, a broken head.
            if (named && state.connected && state.result.head.empty()) {
                return TransferFailure::not_http;
            }
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            return TransferFailure::resolve;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransferFailure::proxy_resolve;
        case CURLE_PROXY:
            return TransferFailure::proxy;
        case CURLE_COULDNT_CONNECT:
            return proxied ? TransferFailure::proxy_connect : TransferFailure::connect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return TransferFailure::certificate;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
            return TransferFailure::tls;
        case CURLE_OPERATION_TIMEDOUT:
            if (state.stalled) {
                return named ? TransferFailure::silence : TransferFailure::timeout;
            }
            return state.connected ? TransferFailure::timeout : TransferFailure::connect_timeout;
        case CURLE_GOT_NOTHING:
            return TransferFailure::reset;
        case CURLE_TOO_MANY_REDIRECTS:
            return TransferFailure::too_many_redirects;
        case CURLE_PARTIAL_FILE:
            return TransferFailure::cut_off;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferFailure::too_large;
        case CURLE_OUT_OF_MEMORY:
            // What libcurl answers to a single header line over its bound (100 kB), before
            // any callback sees it; a whole head over 300 kB is a receive error it names.
            return state.connected && !state.head_complete ? TransferFailure::head_too_large
                                                           : TransferFailure::no_response;
        case CURLE_RECV_ERROR:
            // libcurl's answer to a head over its whole bound, among others; no head that
            // long is cut short by chance.
            if (state.connected && !state.head_complete &&
                state.result.head.size() >= kLongHeadBytes) {
                return TransferFailure::head_too_large;
            }
            if (state.connected && !state.head_complete && !state.stalled) {
                return TransferFailure::reset;
            }
            break;
        case CURLE_SEND_ERROR:
            if (state.connected && !state.stalled) {
                return TransferFailure::reset;
            }
            break;
        case CURLE_WRITE_ERROR:
            return state.head_complete ? TransferFailure::too_large : TransferFailure::no_response;
        default:
            break;
    }
    if (state.stalled) {
        return named ? TransferFailure::silence : TransferFailure::timeout;
    }
    if (outcome == Outcome::not_sent) {
        return state.connected ? TransferFailure::no_response : TransferFailure::connect;
    }
    return outcome == Outcome::body_failed ? TransferFailure::cut_off
                                           : TransferFailure::no_response;
}

}  // namespace brevora::curl
