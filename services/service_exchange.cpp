#include "services/service_exchange.h"

#include "net/page_request.h"
#include "net/request_object_fetch.h"
#include "platform/charset/codepage.h"
#include "platform/charset/unicode.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/transfer_failure.h"
#include "text/url_encode.h"

namespace brevora {
namespace {

ServiceAnswer ask_with_request_object(std::string_view url, const ServiceSettings& settings) {
    int status = 0;
    const Result<Bytes> body = request_object_exchange(
        url, {.method = 0,
              .status = &status,
              .proxy = utf8_to_text(settings.proxy),
              .timeout_seconds = window_client_seconds(settings.timeout_ms),
              .verify_certificates = settings.certificates == CertificateCheck::verify});
    if (!body) {
        return {.status = status, .reply = body.failure()};
    }
    return {.status = status, .reply = ServiceReply{.text = text_from_bytes(*body)}};
}

// The request above built as a typed request: the same lines, timeouts and certificate
// rule, handed to libcurl directly. One byte past the prefix is asked for, so that a reply
// that goes on is told from one that ends there.
ServiceAnswer ask_with_typed_request(std::string_view url, const ServiceSettings& settings) {
    curl::TransferResult result = perform_page_request(
        url, {.timeout_ms = settings.timeout_ms,
              .total_timeout_ms = settings.total_timeout_ms,
              .proxy = settings.proxy,
              .verify_certificates = settings.certificates == CertificateCheck::verify,
              .body_prefix_bytes = kServiceReplyPrefixBytes + 1});
    if (result.outcome != curl::Outcome::complete) {
        return {.reply = as_failure(result.failure)};
    }
    Bytes body = result.body.take_all();
    ServiceReply reply;
    if (body.size() > kServiceReplyPrefixBytes) {
        body.resize(kServiceReplyPrefixBytes);
        reply.cut = true;
    }
    reply.text = text_from_bytes(body);
    return {.status = static_cast<int>(result.status), .reply = std::move(reply)};
}

}  // namespace

ServiceAnswer ask_service(std::string_view url, const ServiceSettings& settings) {
    return settings.client == ServiceClient::typed ? ask_with_typed_request(url, settings)
                                                   : ask_with_request_object(url, settings);
}

Text encoded_long_address(std::string_view long_address) {
    return url_encode(long_address, /*keep_unreserved=*/true, /*as_utf8=*/true);
}

std::string encoded_utf8_address(std::string_view long_address) {
    if (strict_utf8_to_unicode(long_address, ByteOrderMark::keep)) {
        return url_encode(long_address, /*keep_unreserved=*/true);
    }
    // Bytes that are no UTF-8 are replaced exactly as the window's Text form replaces them.
    return encoded_long_address(utf8_to_text(long_address));
}

}  // namespace brevora
