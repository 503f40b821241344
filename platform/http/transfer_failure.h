#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace brevora {

// Why an HTTP exchange brought no usable response, in words of the exchange rather than of
// the library that ran it. The window shows none of this; the command-line program tells
// its user. Values are stable: they travel through the automation layer's error record;
// new ones go at the end.
enum class TransferFailure : int {
    none = 0,
    bad_address,         // not an http or https URL the client can request
    refused_request,     // the request could not be made as asked (a header, a method)
    resolve,             // the host name did not resolve
    connect,             // no connection to the host (refused, unreachable)
    proxy,               // the proxy refused the tunnel, or failed otherwise
    tls,                 // the TLS handshake failed
    certificate,         // the server's certificate is not trusted for this host
    timeout,             // a phase or the whole exchange took longer than its timeout
    no_response,         // connected, but no complete response head came back
    too_many_redirects,  // a followed chain ran past its limit
    cut_off,             // the body ended before its announced end
    too_large,           // the body passed the size a client keeps
    head_too_large,      // a response head, or one line of it, passed libcurl's bound
    proxy_resolve,       // the proxy's host name did not resolve
    proxy_connect,       // no connection to the proxy (refused, unreachable)
    // The two below were no_response and timeout before; what shows them apart is only
    // for a caller that asks again (a reset or an unanswered connect is worth a retry).
    reset,            // connected, then reset or closed by the peer before a response head
    connect_timeout,  // the connection (or its TLS handshake) was not made in time
    not_in_store,     // nothing may be requested, and no answer was kept for it
    // The three below were timeout, bad_address (or no_response) and connect before; as
    // the two above, they only tell the command line's user more.
    silence,         // no byte moved for longer than the send or receive timeout allows
    not_http,        // connected, and what came back was no HTTP response
    too_many_files,  // no file descriptor was left for the connection (EMFILE, ENFILE)
};

// The failure's stable name, as stores keep it and as its Failure's code ("connect_failed"):
// a name never changes once given out. And back; nothing for a name no failure has (a
// code of another layer's). A value outside the enum is named "failed".
std::string_view transfer_failure_name(TransferFailure failure);
std::optional<TransferFailure> transfer_failure_named(std::string_view name);

// What a person reads ("could not connect"); may be reworded.
std::string_view transfer_failure_words(TransferFailure failure);

// The failure as a Result carries it: its name as the code, its words. Never none.
Failure as_failure(TransferFailure failure);

// The failure as_failure made that Failure of, for a caller that acts on the kind;
// no_response for a code no transfer failure has.
TransferFailure transfer_failure_of(const Failure& failure);

// What an exchange brought back, or its failure when it has one: how a caller that is told
// failures reads a client that answers empty on them.
template <typename T>
Result<T> value_or_failure(T value, TransferFailure failure) {
    if (failure != TransferFailure::none) {
        return as_failure(failure);
    }
    return value;
}

// Whether a phase ran out of time, the connect included.
constexpr bool timed_out(TransferFailure failure) {
    return failure == TransferFailure::timeout || failure == TransferFailure::connect_timeout ||
           failure == TransferFailure::silence;
}

}  // namespace brevora
