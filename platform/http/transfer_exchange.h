#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/curl_transfer.h"

// What happens while one transfer runs: libcurl's callbacks keep the final response's
// head and body, enforce the body limit and the silence timeouts, and refuse transfer
// codings nobody asked for. classify turns libcurl's result into an Outcome.
namespace brevora::curl {

// The silence timeouts count in milliseconds, while the callbacks read the time for every
// header line, block of body and progress call: the kernel's coarse monotonic clock (its
// last tick, a few milliseconds fine) is read at a fraction of a precise reading's cost.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// A Referer line of the caller's in the header list libcurl sends again on every hop. A hop to
// another origin must not carry the whole address (a query may hold an account key): it
// gets the referring address's origin, as browsers send it, or no Referer at all.
struct RefererLine {
    char* line = nullptr;     // the list's own copy, with room for either form
    std::string whole;        // "Referer: <value>"
    std::string cut;          // "Referer: scheme://host[:port]/"; empty: send none
    bool secure_cut = false;  // the cut one is https's: it goes to no http hop
};

// The Referer lines of a header list about to be sent (a name may repeat).
std::vector<RefererLine> prepare_referers(curl_slist* list);

// The state the callbacks share during one perform.
struct PerformState {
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
    std::vector<RefererLine>* referers = nullptr;  // set for each hop's origin
    bool environment_proxy = false;  // libcurl took a proxy from the environment (on_debug)
    int socket_error = 0;            // errno of the last socket that could not be opened

    bool sending_body() const { return uploaded < static_cast<curl_off_t>(request.body.size()); }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
int on_request_ready(void* user, char* conn_primary_ip, char* conn_local_ip, int conn_primary_port,
                     int conn_local_port);
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
// Opens a connection's socket as libcurl would, keeping why one could not be opened:
// libcurl tells a connect refused and no descriptor left apart by no other means.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address);
// Set only while a proxy may come from the environment: libcurl tells which proxy it took
// nowhere else, and a refused connection to it is the proxy's failure, not the host's.
int on_debug(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

// Whether the environment names a proxy libcurl may take (http_proxy, https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY).
bool environment_names_proxy();

// The one place where libcurl's result codes become outcomes. What matters is how far the
// exchange got: a failure before a connection stood for the request (bad address,
// resolve, connect, proxy, TLS, certificate) is not_sent whatever its code.
Outcome classify(CURLcode code, const PerformState& state);

// The same codes read finely, for a caller that tells its user why the outcome is not
// complete; none when it is.
TransferFailure failure_of(CURLcode code, Outcome outcome, const PerformState& state);

}  // namespace brevora::curl
