/*
 * Maps each TransferFailure to a stable stored name and to words a person reads, all from one
 * constant table. Every lookup is a linear scan of that table, by value for names and words and by
 * name on the way back. as_failure and transfer_failure_of pack a failure into a Failure and
 * unpack it again, falling back for values or codes the table lacks.
 */
#include "platform/http/transfer_failure.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

namespace brevora {
namespace {

// One row of the table, pairing a failure with its stored name and its readable words.
struct FailureKind {
    TransferFailure failure;
    // Written to stores and read back: add new ones, never change one.
    std::string_view name;
    // What a person reads; may be reworded.
    std::string_view words;
};

// Every failure, its name and its words.
constexpr std::array<FailureKind, 22> kFailureKinds{{
    {TransferFailure::none, "none", "no failure"},
    {TransferFailure::bad_address, "invalid_address", "invalid address"},
    {TransferFailure::refused_request, "request_not_made", "request could not be made"},
    {TransferFailure::resolve, "host_not_resolved", "could not resolve host"},
    {TransferFailure::connect, "connect_failed", "could not connect"},
    {TransferFailure::proxy, "proxy_refused", "proxy refused the tunnel"},
    {TransferFailure::tls, "tls_failed", "TLS handshake failed"},
    {TransferFailure::certificate, "certificate_untrusted", "certificate not trusted"},
    {TransferFailure::timeout, "timed_out", "timed out"},
    {TransferFailure::no_response, "no_response", "no response"},
    {TransferFailure::too_many_redirects, "too_many_redirects", "too many redirects"},
    {TransferFailure::cut_off, "cut_off", "response cut off"},
    {TransferFailure::too_large, "too_large", "response too large"},
    {TransferFailure::head_too_large, "head_too_large", "response header too large"},
    {TransferFailure::proxy_resolve, "proxy_not_resolved", "could not resolve proxy"},
    {TransferFailure::proxy_connect, "proxy_connect_failed", "could not connect to proxy"},
    {TransferFailure::reset, "connection_reset", "connection reset"},
    {TransferFailure::connect_timeout, "connect_timed_out", "connect timed out"},
    {TransferFailure::not_in_store, "not_in_store", "not in the store"},
    {TransferFailure::silence, "no_data", "timed out (no data)"},
    {TransferFailure::not_http, "not_http", "not an HTTP reply"},
    {TransferFailure::too_many_files, "too_many_open_files", "too many open files"},
}};

// Scans the 22 rows in order and returns the first with this value. It returns nullptr for an
// integer cast into the enum that no row holds.
const FailureKind* kind_of(TransferFailure failure) {
    const auto* found =
        std::find_if(kFailureKinds.begin(), kFailureKinds.end(),
                     [&](const FailureKind& kind) { return kind.failure == failure; });
    return found == kFailureKinds.end() ? nullptr : found;
}

}  // namespace

// A value without a row is named "failed". No row carries that name, so it does not read back
// through transfer_failure_named.
std::string_view transfer_failure_name(TransferFailure failure) {
    const FailureKind* kind = kind_of(failure);
    return kind != nullptr ? kind->name : "failed";
}

std::string_view transfer_failure_words(TransferFailure failure) {
    const FailureKind* kind = kind_of(failure);
    return kind != nullptr ? kind->words : "failed";
}

// Compares exactly and case-sensitively: "connect_failed" gives connect, while "Connect_Failed" or
// "failed" gives nullopt.
std::optional<TransferFailure> transfer_failure_named(std::string_view name) {
    for (const FailureKind& kind : kFailureKinds) {
        if (kind.name == name) {
            return kind.failure;
        }
    }
    return std::nullopt;
}

// A code from another layer, or any name not in the table, becomes no_response.
TransferFailure transfer_failure_of(const Failure& failure) {
    return transfer_failure_named(failure.code).value_or(TransferFailure::no_response);
}

Failure as_failure(TransferFailure failure) {
    // The assert is checked only in builds without NDEBUG; otherwise none gives Failure{"none",
    // "no failure"}.
    assert(failure != TransferFailure::none && "a transfer that did not fail");
    return Failure{std::string(transfer_failure_name(failure)),
                   std::string(transfer_failure_words(failure))};
}

}  // namespace brevora
