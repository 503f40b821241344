#pragma once

#include <string_view>

#include "platform/charset/text_types.h"
#include "platform/http/transfer_failure.h"

namespace brevora {

// Which certificates an exchange accepts. The window's services keep their clients' own
// rule: the request-object client ignores certificate errors, the session client does not.
enum class CertificateCheck { client_default, verify, ignore };

// How a caller other than the window runs a service's exchange; the defaults send exactly
// what the window sends, with the window's timeouts and no proxy.
struct ServiceSettings {
    int timeout_seconds = 0;  // 0: the client's own default
    Text proxy{};             // host:port; empty: none
    CertificateCheck certificates = CertificateCheck::client_default;
};

// What a service's exchange brought back, before any short link is cut out of it.
struct ServiceAnswer {
    Text text;       // the body as the window reads it: up to a NUL, or the decoded page
    int status = 0;  // HTTP status; 0 when no response came
    TransferFailure failure = TransferFailure::none;
};

}  // namespace brevora
