/*
 * Turns caller options into a libcurl exchange and runs it. open_request checks the method and URL
 * into RequestOptions, set_request_header edits its headers, build_transfer_request copies it into
 * a TransferRequest, and perform sets a handle's options from that request, loads the jar's
 * cookies, runs the handle, stores the engine's cookies back and classifies the result. Options
 * gathers setopt failures so that perform checks them once. The callbacks receive the address of a
 * PerformState on perform's stack, so it must stay alive until the handle has run.
 */
#include "platform/http/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/charset/ascii.h"
#include "platform/http/cookie_jar.h"
#include "platform/http/curl_url.h"
#include "platform/http/request_options.h"
#include "platform/http/transfer_exchange.h"
#include "platform/http/transfer_handle.h"
#include "platform/http/transfer_headers.h"
#include "platform/http/trusted_certificates.h"

namespace brevora::curl {
namespace {

// After the first option libcurl rejects, the && short-circuits, so later set calls skip
// curl_easy_setopt and ok() stays false.
class Options {
public:
    explicit Options(CURL* handle) : handle_(handle) {}
    template <class T>
    void set(CURLoption option, T value) {
        ok_ = ok_ && curl_easy_setopt(handle_, option, value) == CURLE_OK;
    }
    bool ok() const { return ok_; }

private:
    CURL* handle_;
    bool ok_ = true;
};

// The connect timeout covers resolving and connecting together. The whole-exchange timeout is the
// sum of all four phases, but only when connect, send and receive are all set; a smaller total_ms
// replaces it. For example, 1000, 2000, 3000 and 4000 ms give a connect timeout of 3000 and a
// whole timeout of 10000, and a total_ms of 5000 lowers that to 5000. With receive_ms at 0, only
// total_ms applies, if set.
void set_timeouts(Options& options, const Timeouts& timeouts) {
    if (timeouts.connect_ms > 0) {
        options.set(CURLOPT_CONNECTTIMEOUT_MS, long{timeouts.resolve_ms} + timeouts.connect_ms);
    }
    long whole_ms = 0;
    if (timeouts.connect_ms > 0 && timeouts.send_ms > 0 && timeouts.receive_ms > 0) {
        whole_ms = long{timeouts.resolve_ms} + timeouts.connect_ms + timeouts.send_ms +
                   timeouts.receive_ms;
    }
    if (timeouts.total_ms > 0 && (whole_ms == 0 || timeouts.total_ms < whole_ms)) {
        whole_ms = timeouts.total_ms;
    }
    if (whole_ms > 0) {
        options.set(CURLOPT_TIMEOUT_MS, whole_ms);
    }
}

// HEAD asks for no body. The body size is set explicitly, so zero bytes inside it are not taken
// for its end. An empty body points at a static empty string, because an empty vector's data() may
// be null.
void set_method_and_body(Options& options, const TransferRequest& request) {
    const std::string& method = request.method;
    if (method == "HEAD") {
        options.set(CURLOPT_NOBODY, 1L);
    } else if (sends_body(request)) {
        static const char kNoBody[] = "";
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        options.set(CURLOPT_POSTFIELDS, request.body.empty()
                                            ? kNoBody
                                            : reinterpret_cast<const char*>(request.body.data()));
        if (method != "POST") {  // POST stays implicit so a 302 turns it into a GET
            options.set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "GET") {
        options.set(CURLOPT_HTTPGET, 1L);
    } else {
        options.set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// Turns the handle's cookie engine on with the jar's cookies (none read from a file: the
// empty name only starts the engine).
void load_cookies(Options& options, const CookieJar& jar) {
    options.set(CURLOPT_COOKIEFILE, "");
    // Each jar line goes in through the cookie-list option in cookie-file form; a rejected line
    // also makes options.ok() false.
    for (const std::string& line : jar.lines()) {
        options.set(CURLOPT_COOKIELIST, line.c_str());
    }
}

// The engine's cookies into the jar, then the engine off with none left (see
// TransferHandle).
void keep_cookies(CURL* handle, CookieJar& jar) {
    curl_slist* listed = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &listed) == CURLE_OK) {
        // The list libcurl allocated for getinfo is freed when owned leaves scope.
        const HeaderList owned(listed);
        std::vector<std::string> lines;
        for (const curl_slist* item = listed; item != nullptr; item = item->next) {
            lines.emplace_back(item->data);
        }
        jar.replace(std::move(lines), static_cast<std::int64_t>(std::time(nullptr)));
    }
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
}

}  // namespace

// options is written only on success. On a refused method or an unparsable URL, it is left as it
// was. The secure flag later picks the proxy.
TransferFailure open_request(RequestOptions& options, std::string_view method,
                             std::string_view url) {
    if (!valid_method(method)) {
        return TransferFailure::refused_request;
    }
    std::string encoded = encode_url_bytes(url);
    const auto parsed = parse_http_url(encoded);
    if (!parsed) {
        return TransferFailure::bad_address;
    }
    options.method = method;
    options.url = std::move(encoded);
    options.secure = parsed->secure;
    return TransferFailure::none;
}

// Names match ignoring ASCII case. An empty value removes every header of that name, a present
// name has its first entry replaced, and a new name is appended. An invalid pair returns false and
// leaves headers unchanged.
bool set_request_header(HeaderLines& headers, std::string_view name, std::string_view value) {
    if (!valid_header(name, value)) {
        return false;
    }
    const auto same_name = [&](const auto& header) {
        return equal_ignoring_ascii_case(header.first, name);
    };
    const auto found = std::find_if(headers.begin(), headers.end(), same_name);
    if (value.empty()) {
        std::erase_if(headers, same_name);
    } else if (found != headers.end()) {
        found->second = value;
    } else {
        headers.emplace_back(name, value);
    }
    return true;
}

// Any one of the three certificate-authority and date ignore flags turns off peer verification.
// The name flag alone turns off the host check.
TransferRequest build_transfer_request(const RequestOptions& options, Bytes body) {
    TransferRequest request;
    request.method = options.method;
    request.url = options.url;
    request.headers = options.headers;
    request.body = std::move(body);
    request.follow_redirects = options.follow_redirects;
    request.timeouts = options.timeouts;
    request.proxy = select_proxy(options.proxy_list, options.secure).value_or("");
    request.verify_peer =
        (options.ignore_flags & (kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreInvalidDate)) == 0;
    request.verify_host = (options.ignore_flags & kIgnoreInvalidName) == 0;
    if (options.body_prefix_bytes > 0) {
        // The prefix limit can only lower the body limit: a prefix of 1000 against a larger
        // default keeps at most 1000 bytes.
        request.max_body_bytes = std::min(options.body_prefix_bytes, request.max_body_bytes);
        request.keep_body_prefix = true;
    }
    return request;
}

bool http_and_https_available() {
    // The libcurl loaded cannot change while the program runs, and curl_version_info
    // builds its answer afresh on every call: asked once per session_fetch, that cost a
    // hundredth of a small page's request.
    static const bool available = [] {
        ensure_global_init();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        bool http = false;
        bool https = false;
        // libcurl's protocol list ends with a null pointer.
        for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
            http = http || std::string_view(*protocol) == "http";
            https = https || std::string_view(*protocol) == "https";
        }
        return http && https;
    }();
    return available;
}

TransferResult perform(const TransferRequest& request) {
    ensure_global_init();
    TransferResult result;
    const TransferHandle handle;
    HeaderList server_headers;
    HeaderList proxy_headers;
    const bool headers_ok =
        std::all_of(request.headers.begin(), request.headers.end(),
                    [](const auto& h) { return valid_header(h.first, h.second); });
    // Bad headers, method or header lists are refused before any connection is made.
    if (!handle || !headers_ok || !valid_method(request.method) ||
        !build_headers(request, server_headers, proxy_headers)) {
        result.failure = TransferFailure::refused_request;
        return result;
    }
    PerformState state{.request = request,
                       .result = result,
                       .handle = handle.get(),
                       .connected = false,
                       .head_complete = false,
                       .uploaded = 0,
                       .downloaded = 0,
                       .last_activity = Clock::now(),
                       .stalled = false,
                       .body_prefix_kept = false};
    // referers lives on this frame, so the pointer state keeps stays valid through
    // handle.perform().
    std::vector<RefererLine> referers = prepare_referers(server_headers.get());
    state.referers = &referers;
    Options options(handle.get());
    options.set(CURLOPT_URL, request.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    // Keeps libcurl from using signals for timeouts, which a program with several threads needs.
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    options.set(CURLOPT_MAXREDIRS, kMaxRedirects);
    options.set(CURLOPT_HEADERFUNCTION, on_header);
    options.set(CURLOPT_HEADERDATA, &state);
    options.set(CURLOPT_WRITEFUNCTION, on_body);
    options.set(CURLOPT_WRITEDATA, &state);
    options.set(CURLOPT_PREREQFUNCTION, on_request_ready);
    options.set(CURLOPT_PREREQDATA, &state);
    options.set(CURLOPT_XFERINFOFUNCTION, on_progress);
    options.set(CURLOPT_XFERINFODATA, &state);
    // Without this, libcurl never calls the transfer-info callback.
    options.set(CURLOPT_NOPROGRESS, 0L);
    options.set(CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    options.set(CURLOPT_OPENSOCKETDATA, &state);
    options.set(CURLOPT_SSL_VERIFYPEER, request.verify_peer ? 1L : 0L);
    // 2 makes libcurl check that the certificate names the host; 0 skips the check.
    options.set(CURLOPT_SSL_VERIFYHOST, request.verify_host ? 2L : 0L);
    // An empty proxy and an empty no-proxy list also shut out the proxy variables of the
    // environment: only what the caller set is used, unless the caller asks for them. Left
    // unset, libcurl reads them (a reset handle has them unset).
    const std::string proxy =
        request.proxy.empty() || request.proxy.find("://") != std::string::npos
            ? request.proxy
            : "http://" + request.proxy;
    if (!request.proxy_from_environment || !proxy.empty()) {
        options.set(CURLOPT_PROXY, proxy.c_str());
    } else if (environment_names_proxy()) {
        options.set(CURLOPT_DEBUGFUNCTION, on_debug);
        options.set(CURLOPT_DEBUGDATA, &state);
        options.set(CURLOPT_VERBOSE, 1L);
    }
    if (request.no_proxy) {
        options.set(CURLOPT_NOPROXY, request.no_proxy->c_str());
    } else if (!request.proxy_from_environment) {
        // An empty no-proxy list keeps libcurl from reading the environment's exclusions.
        options.set(CURLOPT_NOPROXY, "");
    }
    // The proxy's answer to CONNECT does not reach on_header, so only the server's head is parsed.
    options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!request.user.empty()) {
        options.set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        options.set(CURLOPT_USERNAME, request.user.c_str());
        options.set(CURLOPT_PASSWORD, request.password.c_str());
    }
    if (!request.proxy_user.empty()) {
        options.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        options.set(CURLOPT_PROXYUSERNAME, request.proxy_user.c_str());
        options.set(CURLOPT_PROXYPASSWORD, request.proxy_password.c_str());
    }
    set_timeouts(options, request.timeouts);
    set_method_and_body(options, request);
    options.set(CURLOPT_HTTPHEADER, server_headers.get());
    options.set(CURLOPT_PROXYHEADER, proxy_headers.get());
    // HTTPHEADER lines go only to the server and PROXYHEADER lines only to the proxy.
    options.set(CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE});
    if (request.decode_content) {
        // An empty string makes libcurl offer every encoding it was built with and decode the
        // body.
        options.set(CURLOPT_ACCEPT_ENCODING, "");
    }
    if (request.cookies != nullptr) {
        load_cookies(options, *request.cookies);
    }
    // One check covers every option set above and the trusted certificate store.
    if (!options.ok() || !use_trusted_store(handle.get())) {
        result.failure = TransferFailure::refused_request;
        return result;
    }
    const CURLcode code = handle.perform();
    // Cookies are kept whatever the outcome, so a failed exchange still passes on what the engine
    // received.
    if (request.cookies != nullptr) {
        keep_cookies(handle.get(), *request.cookies);
    }
    result.outcome = classify(code, state);
    result.failure = failure_of(code, result.outcome, state);
    // The status is read only when a head arrived. Otherwise any partial head and body are
    // dropped, and status keeps its default.
    if (result.outcome == Outcome::complete || result.outcome == Outcome::body_failed) {
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        result.head.clear();
        result.body.clear();
    }
    return result;
}

}  // namespace brevora::curl
