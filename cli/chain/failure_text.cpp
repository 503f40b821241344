#include "cli/chain/failure_text.h"

#include <array>
#include <utility>

namespace brevora::cli {

std::string_view failure_text(TransferFailure failure) {
    switch (failure) {
        case TransferFailure::none:
            return "no failure";
        case TransferFailure::bad_address:
            return "invalid address";
        case TransferFailure::refused_request:
            return "request could not be made";
        case TransferFailure::resolve:
            return "could not resolve host";
        case TransferFailure::connect:
            return "could not connect";
        case TransferFailure::proxy:
            return "proxy refused the tunnel";
        case TransferFailure::tls:
            return "TLS handshake failed";
        case TransferFailure::certificate:
            return "certificate not trusted";
        case TransferFailure::timeout:
            return "timed out";
        case TransferFailure::no_response:
            return "no response";
        case TransferFailure::too_many_redirects:
            return "too many redirects";
        case TransferFailure::cut_off:
            return "response cut off";
        case TransferFailure::too_large:
            return "response too large";
        case TransferFailure::head_too_large:
            return "response header too large";
        case TransferFailure::proxy_resolve:
            return "could not resolve proxy";
        case TransferFailure::proxy_connect:
            return "could not connect to proxy";
        case TransferFailure::reset:
            return "connection reset";
        case TransferFailure::connect_timeout:
            return "connect timed out";
        case TransferFailure::not_in_store:
            return "not in the store";
        case TransferFailure::silence:
            return "timed out (no data)";
        case TransferFailure::not_http:
            return "not an HTTP reply";
        case TransferFailure::too_many_files:
            return "too many open files";
    }
    return "failed";
}

namespace {

// Every failure and its name. Names are written to stores: add new ones, never change one.
constexpr std::array<std::pair<TransferFailure, std::string_view>, 22> kNames{{
    {TransferFailure::none, "none"},
    {TransferFailure::bad_address, "invalid_address"},
    {TransferFailure::refused_request, "request_not_made"},
    {TransferFailure::resolve, "host_not_resolved"},
    {TransferFailure::connect, "connect_failed"},
    {TransferFailure::proxy, "proxy_refused"},
    {TransferFailure::tls, "tls_failed"},
    {TransferFailure::certificate, "certificate_untrusted"},
    {TransferFailure::timeout, "timed_out"},
    {TransferFailure::no_response, "no_response"},
    {TransferFailure::too_many_redirects, "too_many_redirects"},
    {TransferFailure::cut_off, "cut_off"},
    {TransferFailure::too_large, "too_large"},
    {TransferFailure::head_too_large, "head_too_large"},
    {TransferFailure::proxy_resolve, "proxy_not_resolved"},
    {TransferFailure::proxy_connect, "proxy_connect_failed"},
    {TransferFailure::reset, "connection_reset"},
    {TransferFailure::connect_timeout, "connect_timed_out"},
    {TransferFailure::not_in_store, "not_in_store"},
    {TransferFailure::silence, "no_data"},
    {TransferFailure::not_http, "not_http"},
    {TransferFailure::too_many_files, "too_many_open_files"},
}};

}  // namespace

std::string_view failure_name(TransferFailure failure) {
    for (const auto& [value, name] : kNames) {
        if (value == failure) {
            return name;
        }
    }
    return "failed";
}

std::optional<TransferFailure> failure_named(std::string_view name) {
    for (const auto& [value, known] : kNames) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string failure_reason(TransferFailure failure, int timeout_seconds) {
    if (timeout_seconds <= 0) {
        return std::string(failure_text(failure));
    }
    // The phases of a request as the command line sets them (PageOptions::timeout_seconds):
    // resolve and connect one each, send and receive one each, the sum bounding the whole.
    const auto seconds = [](long long count) { return std::to_string(count) + " s"; };
    switch (failure) {
        case TransferFailure::silence:
            return "timed out (no data for " + seconds(timeout_seconds) + ")";
        case TransferFailure::timeout:
            return "timed out (" + seconds(4LL * timeout_seconds) + " for the whole request)";
        case TransferFailure::connect_timeout:
            return "connect timed out (" + seconds(2LL * timeout_seconds) + ")";
        default:
            return std::string(failure_text(failure));
    }
}

}  // namespace brevora::cli
