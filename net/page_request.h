#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_method.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/transfer_failure.h"

// The window's resolve request (a GET through the request object with its client's default
// lines) built as a typed request, for the command line: no automation object, no Text.
namespace brevora {

struct PageOptions {
    int method = kHttpGet;     // kHttpGet or kHttpHead
    int timeout_ms = 0;        // each phase; below 1: the request-object client's default
    int total_timeout_ms = 0;  // the whole exchange's bound; 0: none
    std::string proxy{};       // "host:port" (or the object's proxy list); empty: direct
    // The environment's proxy where proxy is empty, and no_proxy (see curl::TransferRequest).
    bool proxy_from_environment = false;
    std::optional<std::string> no_proxy{};  // hosts reached directly; unset: none or the
                                            // environment's
    bool verify_certificates = true;
    bool follow_redirects = true;
    std::size_t body_prefix_bytes = 0;  // > 0: read at most this much of the body
    // A caller's own lines, set in order after the default ones: the first of a name
    // replaces the default line of that name (or is added after them), a later one of the
    // same name is sent beside it, and an empty value removes every line of that name.
    curl::HeaderLines headers{};
    // Not null: cookies go with the request and come back into the jar (curl_transfer.h);
    // the window's request has none.
    curl::CookieJar* cookies = nullptr;
    // A body sent with a Content-Encoding is decoded, the request unchanged (see
    // curl::TransferRequest::decode_content); the window's request reads it as it came.
    bool decode_content = false;
    // See curl::TransferRequest::named_failures; the window keeps its failure codes.
    bool named_failures = false;
};

// The request-object client's timeout of each phase for a caller's seconds: below 1 its
// default, and a count no int holds saturates instead of wrapping into a tiny one.
int request_object_timeout_ms(int seconds);

// The request request_object_fetch(url, {.no_redirect = !follow_redirects, ...}) sends for
// this UTF-8 address, byte for byte: the same lines in the same order, the same timeouts
// and certificate rule (a HEAD as that client would send it); then the caller's own lines,
// ready for curl::perform. An address that cannot be requested fails it as bad_address, a
// line valid_header refuses as refused_request (as_failure's codes, transfer_failure.h).
Result<curl::TransferRequest> page_request(std::string_view url, const PageOptions& options);

// That request's exchange through curl::perform: its result, or, when no request can be
// made, a result that was not sent, with the failure saying why.
curl::TransferResult perform_page_request(std::string_view url, const PageOptions& options);

// The value of the first header field of that name (ASCII case ignored) in a response head
// (status line first), as UTF-8, without the spaces and tabs around it: a field value
// never begins or ends with them. A line that is no valid UTF-8 is read in the code page,
// as the window reads it. Empty when no field has that name.
std::string header_field_value(std::string_view head, std::string_view name);

}  // namespace brevora
