#include "platform/curl_transfer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/dispatch.h"

namespace brevora::curl {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex& trusted_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& trusted_files() {
    static std::vector<std::string> files;
    return files;
}

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using CertificateStore = std::unique_ptr<X509_STORE, StoreFree>;

// The certificates every TLS connection trusts (the system's and the added files), parsed
// once and shared by all connections until a file is added; guarded by trusted_mutex. Left
// to libcurl, every connection parsed the whole system bundle again, some 140 certificates
// and about 20 ms of processor time, where the exchange itself takes about 2 ms.
CertificateStore& trusted_store() {
    static CertificateStore store;
    return store;
}

// libcurl's own default CA file and directory, read once from a handle before we clear them.
struct SystemCa {
    std::string file;
    std::string directory;
};
const SystemCa& system_ca(CURL* handle) {
    static const SystemCa ca = [handle] {
        SystemCa found;
        char* text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) {
            found.file = text;
        }
        text = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) {
            found.directory = text;
        }
        return found;
    }();
    return ca;
}

// Appends to a list; false when libcurl could not (out of memory).
bool append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// The state the callbacks share during one perform.
struct Exchange {
    const TransferRequest& request;
    TransferResult& result;
    CURL* handle;
    bool connected = false;      // a connection stood for the current hop's request
    bool head_complete = false;  // the current response's head has ended
    curl_off_t uploaded = 0;     // body bytes of the current request sent so far
    curl_off_t downloaded = 0;
    Clock::time_point last_activity;  // when bytes last moved on the current hop
    bool stalled = false;             // ended for a silence longer than the phase allows
    bool body_prefix_kept = false;    // ended on purpose once the body prefix was in

    bool sending_body() const { return uploaded < static_cast<curl_off_t>(request.body.size()); }
};

long status_of(std::string_view status_line) {
    const std::size_t space = status_line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
        std::from_chars(status_line.data() + space + 1, status_line.data() + status_line.size(),
                        status);
    }
    return status;
}

// Whether libcurl, told to follow redirects, goes on from a response with this head.
bool redirects_somewhere(long status, std::string_view head) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return false;
    }
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
         at = head.find("\r\n", at + 2)) {
        const std::string_view line = head.substr(at + 2, 9);
        if (line.size() == 9 && same_member(line, "Location:")) {
            return true;
        }
    }
    return false;
}

// Whether a header line names a transfer coding other than chunked. libcurl undoes gzip,
// deflate and brotli transfer codings although this client never offers them (it sends no
// TE line), so such a body would come out as bytes the server never sent, inflated by a
// decompressor working on hostile input. The response is refused instead.
bool unasked_transfer_coding(std::string_view line) {
    constexpr std::string_view kName = "Transfer-Encoding:";
    if (line.size() < kName.size() || !same_member(line.substr(0, kName.size()), kName)) {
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
        if (!coding.empty() && !same_member(coding, "chunked")) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        codings.remove_prefix(comma + 1);
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    exchange.last_activity = Clock::now();
    std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {  // a new response: a redirect target or after a 1xx
        exchange.result.head.clear();
        exchange.result.body.clear();
        exchange.head_complete = false;
    } else if (exchange.head_complete) {
        return total;  // trailers of a chunked body are no part of the head
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (unasked_transfer_coding(line)) {
        return 0;
    }
    if (!line.empty()) {
        exchange.result.head.append(line).append("\r\n");
        return total;
    }
    const long status = status_of(exchange.result.head);
    if (status >= 100 && status < 200) {
        return total;  // an interim response; the real one follows
    }
    exchange.head_complete = true;
    const bool redirect_followed =
        exchange.request.follow_redirects && redirects_somewhere(status, exchange.result.head);
    if (redirect_followed) {
        exchange.connected = false;  // until the next hop's connection stands
        exchange.result.redirected = true;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (exchange.request.method != "HEAD" && !redirect_followed && announced > 0 &&
        !exchange.request.keep_body_prefix &&
        static_cast<std::uint64_t>(announced) > exchange.request.max_body_bytes) {
        return 0;  // refuse a body announced too large before any of it is read
    }
    if (exchange.request.method != "HEAD" && !redirect_followed && announced > 0) {
        // One buffer of the announced size: no regrowth, no assembly from blocks later.
        exchange.result.body.expect(static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(announced), exchange.request.max_body_bytes)));
    }
    return total;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    exchange.last_activity = Clock::now();
    BodyBuffer& body = exchange.result.body;
    const std::size_t room = exchange.request.max_body_bytes - body.size();
    body.append(reinterpret_cast<const std::uint8_t*>(data), std::min(total, room));
    if (total > room && exchange.request.keep_body_prefix && exchange.head_complete) {
        exchange.body_prefix_kept = true;
    }
    return total <= room ? total : CURL_WRITEFUNC_ERROR;
}

int on_request_ready(void* user, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(user);
    exchange.connected = true;
    exchange.head_complete = false;
    exchange.uploaded = 0;
    exchange.downloaded = 0;
    exchange.last_activity = Clock::now();
    exchange.result.head.clear();
    exchange.result.body.clear();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this at least once a second. A connected hop on which no byte has moved
// for longer than the send or receive timeout (send while the body is still going out) is
// ended here: libcurl's own low-speed check averages over seconds and lets a server that
// sent a little and then fell silent hold the exchange much longer.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(user);
    const auto now = Clock::now();
    if (downloaded != exchange.downloaded || uploaded != exchange.uploaded) {
        exchange.downloaded = downloaded;
        exchange.uploaded = uploaded;
        exchange.last_activity = now;
        return 0;
    }
    const Timeouts& timeouts = exchange.request.timeouts;
    const int limit_ms = exchange.sending_body() ? timeouts.send_ms : timeouts.receive_ms;
    if (!exchange.connected || limit_ms <= 0 ||
        now - exchange.last_activity <= std::chrono::milliseconds(limit_ms)) {
        return 0;
    }
    exchange.stalled = true;
    return 1;
}

CURLcode on_tls_context(CURL*, void* context, void* user) {
    const auto& system = *static_cast<const SystemCa*>(user);
    std::lock_guard lock(trusted_mutex());
    CertificateStore& store = trusted_store();
    if (!store) {
        store.reset(X509_STORE_new());
        if (!store) {
            return CURLE_OUT_OF_MEMORY;
        }
        // An unreadable file or directory adds nothing.
        if (!system.file.empty()) {
            X509_STORE_load_file(store.get(), system.file.c_str());
        }
        if (!system.directory.empty()) {
            X509_STORE_load_path(store.get(), system.directory.c_str());
        }
        for (const std::string& file : trusted_files()) {
            X509_STORE_load_file(store.get(), file.c_str());
        }
    }
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store.get());
    return CURLE_OK;
}

// The one place where libcurl's result codes become outcomes. What matters is how far the
// exchange got: a failure before a connection stood for the request (bad address,
// resolve, connect, proxy, TLS, certificate) is not_sent whatever its code.
Outcome classify(CURLcode code, const Exchange& exchange) {
    if (code == CURLE_OK || exchange.body_prefix_kept) {
        return exchange.head_complete ? Outcome::complete : Outcome::no_response;
    }
    if (code == CURLE_TOO_MANY_REDIRECTS) {
        return Outcome::no_response;
    }
    if (!exchange.connected || code == CURLE_SEND_ERROR) {
        return Outcome::not_sent;
    }
    if (exchange.head_complete) {
        return Outcome::body_failed;
    }
    if (code == CURLE_OPERATION_TIMEDOUT || exchange.stalled) {
        long redirects = 0;
        curl_easy_getinfo(exchange.handle, CURLINFO_REDIRECT_COUNT, &redirects);
        return redirects == 0 && exchange.sending_body() ? Outcome::not_sent : Outcome::no_response;
    }
    return Outcome::no_response;
}

// The same codes read finely, for a caller that tells its user why: what the outcome says
// about how far the exchange got stays classify's alone.
TransferFailure failure_of(CURLcode code, Outcome outcome, const Exchange& exchange) {
    if (outcome == Outcome::complete) {
        return TransferFailure::none;
    }
    const bool proxied = !exchange.request.proxy.empty();
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TransferFailure::bad_address;
        case CURLE_COULDNT_RESOLVE_HOST:
            return TransferFailure::resolve;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return TransferFailure::proxy;
        case CURLE_COULDNT_CONNECT:
            return proxied ? TransferFailure::proxy : TransferFailure::connect;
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
            return TransferFailure::timeout;
        case CURLE_TOO_MANY_REDIRECTS:
            return TransferFailure::too_many_redirects;
        case CURLE_PARTIAL_FILE:
            return TransferFailure::cut_off;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferFailure::too_large;
        case CURLE_WRITE_ERROR:
            return exchange.head_complete ? TransferFailure::too_large
                                          : TransferFailure::no_response;
        default:
            break;
    }
    if (exchange.stalled) {
        return TransferFailure::timeout;
    }
    switch (outcome) {
        case Outcome::not_sent:
            return exchange.connected ? TransferFailure::no_response : TransferFailure::connect;
        case Outcome::body_failed:
            return TransferFailure::cut_off;
        default:
            return TransferFailure::no_response;
    }
}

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

bool has_header(const TransferRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& header) { return same_member(header.first, name); });
}

void set_timeouts(Options& options, const Timeouts& timeouts) {
    if (timeouts.connect_ms > 0) {
        options.set(CURLOPT_CONNECTTIMEOUT_MS, long{timeouts.resolve_ms} + timeouts.connect_ms);
    }
    if (timeouts.connect_ms > 0 && timeouts.send_ms > 0 && timeouts.receive_ms > 0) {
        options.set(CURLOPT_TIMEOUT_MS, long{timeouts.resolve_ms} + timeouts.connect_ms +
                                            timeouts.send_ms + timeouts.receive_ms);
    }
}

void set_method_and_body(Options& options, const TransferRequest& request) {
    const std::string& method = request.method;
    if (method == "HEAD") {
        options.set(CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || method == "PUT" || !request.body.empty()) {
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

// The caller's lines, then blanks for the lines libcurl would add by itself. A
// Proxy-Authorization line is meant for the proxy alone: it goes into the CONNECT request
// of a tunnel, stays in a request sent through a plain proxy, and is dropped without one.
bool build_headers(const TransferRequest& request, bool secure, HeaderList& server,
                   HeaderList& proxy) {
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (same_member(name, "Proxy-Authorization")) {
            if (request.proxy.empty()) {
                continue;
            }
            if (secure) {
                if (!append(proxy, line)) {
                    return false;
                }
                continue;
            }
        }
        if (!append(server, line)) {
            return false;
        }
    }
    for (const char* name : {"Accept", "Content-Type", "Expect"}) {
        if (!has_header(request, name) && !append(server, std::string(name) + ":")) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool valid_header(std::string_view name, std::string_view value) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    const bool name_ok = !name.empty() && std::none_of(name.begin(), name.end(), [&](char c) {
        return control(c) || c == ':' || c == ' ' || c == ';' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
    const bool value_ok = std::none_of(value.begin(), value.end(),
                                       [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return name_ok && value_ok;
}

bool valid_method(std::string_view method) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

bool http_and_https_available() {
    global_init_once();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    bool http = false;
    bool https = false;
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        http = http || std::string_view(*protocol) == "http";
        https = https || std::string_view(*protocol) == "https";
    }
    return http && https;
}

TransferResult perform(const TransferRequest& request) {
    global_init_once();
    TransferResult result;
    EasyHandle handle(curl_easy_init());
    const bool secure = request.url.size() >= 6 && same_member(request.url.substr(0, 6), "https:");
    HeaderList server_headers;
    HeaderList proxy_headers;
    const bool headers_ok =
        std::all_of(request.headers.begin(), request.headers.end(),
                    [](const auto& h) { return valid_header(h.first, h.second); });
    if (!handle || !headers_ok || !valid_method(request.method) ||
        !build_headers(request, secure, server_headers, proxy_headers)) {
        result.failure = TransferFailure::refused_request;
        return result;
    }
    Exchange exchange{request, result, handle.get(), false, false,
                      0,       0,      Clock::now(), false, false};
    Options options(handle.get());
    options.set(CURLOPT_URL, request.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    options.set(CURLOPT_MAXREDIRS, kMaxRedirects);
    options.set(CURLOPT_HEADERFUNCTION, on_header);
    options.set(CURLOPT_HEADERDATA, &exchange);
    options.set(CURLOPT_WRITEFUNCTION, on_body);
    options.set(CURLOPT_WRITEDATA, &exchange);
    options.set(CURLOPT_PREREQFUNCTION, on_request_ready);
    options.set(CURLOPT_PREREQDATA, &exchange);
    options.set(CURLOPT_XFERINFOFUNCTION, on_progress);
    options.set(CURLOPT_XFERINFODATA, &exchange);
    options.set(CURLOPT_NOPROGRESS, 0L);
    options.set(CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
    options.set(CURLOPT_SSL_CTX_DATA, &system_ca(handle.get()));
    options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));  // the shared store has them
    options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    options.set(CURLOPT_SSL_VERIFYPEER, request.verify_peer ? 1L : 0L);
    options.set(CURLOPT_SSL_VERIFYHOST, request.verify_host ? 2L : 0L);
    // An empty proxy and an empty no-proxy list also shut out the proxy variables of the
    // environment: only what the caller set is used.
    const std::string proxy =
        request.proxy.empty() || request.proxy.find("://") != std::string::npos
            ? request.proxy
            : "http://" + request.proxy;
    options.set(CURLOPT_PROXY, proxy.c_str());
    options.set(CURLOPT_NOPROXY, "");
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
    options.set(CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE});
    if (!options.ok()) {
        result.failure = TransferFailure::refused_request;
        return result;
    }
    const CURLcode code = curl_easy_perform(handle.get());
    result.outcome = classify(code, exchange);
    result.failure = failure_of(code, result.outcome, exchange);
    if (result.outcome == Outcome::complete || result.outcome == Outcome::body_failed) {
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        result.head.clear();
        result.body.clear();
    }
    return result;
}

void add_trusted_ca_file(std::string pem_path) {
    std::lock_guard lock(trusted_mutex());
    trusted_files().push_back(std::move(pem_path));
    trusted_store().reset();  // the next connection builds it anew, with this file
}

}  // namespace brevora::curl
