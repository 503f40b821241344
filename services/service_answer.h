#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/charset/text_types.h"

namespace brevora {

// Which certificates an exchange accepts. The window's services keep their clients' own
// rule: the request-object client ignores certificate errors, the session client does not.
enum class CertificateCheck { client_default, verify, ignore };

// The client a service's GET goes through (Sina's page always comes through the session
// client). Both send the same request byte for byte; the typed one builds it without an
// automation object or Text, bounds the whole exchange and reads at most the first
// kServiceReplyPrefixBytes of the reply.
enum class ServiceClient { request_object, typed };

// The most of a reply the typed client reads: a short link's reply is a few hundred bytes.
inline constexpr std::size_t kServiceReplyPrefixBytes = std::size_t{64} * 1024;

// How a caller other than the window runs a service's exchange; the defaults send exactly
// what the window sends, through the window's client, with its timeouts and no proxy.
struct ServiceSettings {
    int timeout_ms = 0;   // each phase; 0: the client's own default (the window's clients
                          // count whole seconds: a part of one is one)
    std::string proxy{};  // host:port, UTF-8; empty: none
    CertificateCheck certificates = CertificateCheck::client_default;
    ServiceClient client = ServiceClient::request_object;
    int total_timeout_ms = 0;  // the typed client's bound on the whole exchange; 0: none
};

// The seconds a window's client is given for timeout_ms: 0 for its default, a part of a
// second rounded up, so that no bound comes out shorter than asked.
constexpr int window_client_seconds(int timeout_ms) {
    return timeout_ms <= 0 ? 0 : timeout_ms / 1000 + (timeout_ms % 1000 != 0 ? 1 : 0);
}

// A service's reply, before any short link is cut out of it.
struct ServiceReply {
    Text text;  // the body as the window reads it: up to a NUL, or the decoded page
    // The typed client stopped reading at kServiceReplyPrefixBytes: `text` is no whole reply.
    bool cut = false;
};

// What a service's exchange brought back: the status beside the reply, for a body can fail
// after its head came (Sina's session client then has a status). An HTTP error status is
// a reply like any other; a failure is the transfer's (transfer_failure.h).
struct ServiceAnswer {
    int status = 0;  // HTTP status; 0 when no response came
    Result<ServiceReply> reply;
};

}  // namespace brevora
