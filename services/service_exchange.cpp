#include "services/service_exchange.h"

#include "net/request_object_fetch.h"
#include "text/url_encode.h"

namespace brevora {

ServiceAnswer ask_with_request_object(std::string_view url, const ServiceSettings& settings) {
    ServiceAnswer answer;
    const Bytes body = request_object_fetch(
        url, {.method = 0,
              .status = &answer.status,
              .proxy = settings.proxy,
              .timeout_seconds = settings.timeout_seconds,
              .verify_certificates = settings.certificates == CertificateCheck::verify,
              .failure = &answer.failure});
    answer.text = text_from_bytes(body);
    return answer;
}

Text encoded_long_address(std::string_view long_address) {
    return url_encode(long_address, /*keep_unreserved=*/true, /*as_utf8=*/true);
}

}  // namespace brevora
