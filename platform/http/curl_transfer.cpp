#include "platform/http/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

#include "platform/http/curl_handles.h"
#include "platform/http/transfer_exchange.h"
#include "platform/http/transfer_headers.h"
#include "platform/http/trusted_certificates.h"

namespace brevora::curl {
namespace {

// libcurl's own loop for curl_easy_perform, with its answers to a failing multi handle,
// except that it works first and waits after: waiting first cost every exchange a poll of
// a handle just added, which has nothing to wait for.
CURLcode run_to_end(CURLM* multi) {
    CURLMcode code = CURLM_OK;
    for (;;) {
        int running = 0;
        code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            break;
        }
        int left = 0;
        if (running == 0) {
            if (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
                return message->data.result;
            }
        }
        code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK) {
            break;
        }
    }
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

// Runs the exchange set up on a fresh handle to its end, as curl_easy_perform would, on a
// multi handle the thread keeps. curl_easy_perform makes a multi handle for every easy
// handle it is given, with a socket pair to wake it, and tears it down again with the
// handle: a tenth of a small page's exchange. The kept one carries nothing from one
// exchange into the next: the exchange's connections are held by a share of its own,
// which closes them when it goes, and neither addresses nor certificate stores are kept.
CURLcode perform_fresh(CURL* handle) {
    thread_local const MultiHandle multi(curl_multi_init());
    thread_local bool busy = false;  // never so far: no callback starts an exchange
    if (!multi || busy) {
        return curl_easy_perform(handle);
    }
    const ShareHandle connections(curl_share_init());
    if (!connections ||
        curl_share_setopt(connections.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) !=
            CURLSHE_OK ||
        curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_SHARE, connections.get()) != CURLE_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_FAILED_INIT;
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), handle); added == CURLM_OK) {
        busy = true;
        result = run_to_end(multi.get());
        curl_multi_remove_handle(multi.get(), handle);
        busy = false;
    } else if (added == CURLM_OUT_OF_MEMORY) {
        result = CURLE_OUT_OF_MEMORY;
    }
    curl_easy_setopt(handle, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    return result;
}

// The handle an exchange runs on: a fresh one, so that two requests share nothing (no
// connection, no cache), unless the thread has an exchange driver (a transfer loop's task
// runs), whose handle and connections it uses. That one goes back to its defaults when the
// exchange ends (curl_easy_reset drops every option, so nothing points at the exchange's
// callbacks or lists any more).
class TransferHandle {
public:
    TransferHandle() : handle_(driver_ != nullptr ? driver_->handle() : nullptr) {
        if (handle_ == nullptr) {
            owned_.reset(curl_easy_init());
            handle_ = owned_.get();
        }
    }
    ~TransferHandle() {
        if (!owned_ && handle_ != nullptr) {
            curl_easy_reset(handle_);
        }
    }
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    CURLcode perform() const { return owned_ ? perform_fresh(handle_) : driver_->perform(handle_); }

private:
    ExchangeDriver* const driver_ = exchange_driver();
    CURL* handle_;
    EasyHandle owned_;
};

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

thread_local ExchangeDriver* thread_driver = nullptr;

}  // namespace

ExchangeDriver* exchange_driver() {
    return thread_driver;
}

void set_exchange_driver(ExchangeDriver* driver) {
    thread_driver = driver;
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
    if (!handle || !headers_ok || !valid_method(request.method) ||
        !build_headers(request, server_headers, proxy_headers)) {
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
    if (!options.ok() || !use_trusted_store(handle.get())) {
        result.failure = TransferFailure::refused_request;
        return result;
    }
    const CURLcode code = handle.perform();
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

}  // namespace brevora::curl
