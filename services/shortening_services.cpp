#include "services/shortening_services.h"

#include <charconv>

#include "net/session_fetch.h"
#include "platform/charset/codepage.h"
#include "services/service_exchange.h"
#include "text/text_between.h"

namespace brevora {
namespace {

// "200 OK" -> 200; the session client's error texts ("711 ...") are no status at all.
int status_of(const Text& status_text, bool answered) {
    int status = 0;
    if (answered) {
        std::from_chars(status_text.data(), status_text.data() + status_text.size(), status);
    }
    return status;
}

}  // namespace

ServiceAnswer ask_tencent(std::string_view encoded_address, std::string_view endpoint,
                          const ServiceSettings& settings) {
    return ask_service(std::string(endpoint) + "/gettiny?url=" + std::string(encoded_address),
                       settings);
}

ServiceAnswer ask_sina(std::string_view encoded_address, std::string_view endpoint,
                       const ServiceSettings& settings) {
    const Text enc(encoded_address);
    ServiceAnswer answer;
    Text status_text;
    HeaderText head;
    answer.text =
        session_fetch(Text(endpoint) + "/share/share.php?url=" + enc + "&title=Hello" + enc,
                      {.method = 0,
                       .response_headers = &head,
                       .proxy = utf8_to_text(settings.proxy),
                       .timeout_seconds = window_client_seconds(settings.timeout_ms),
                       .status_text = &status_text,
                       .verify_certificates = settings.certificates != CertificateCheck::ignore,
                       .failure = &answer.failure});
    // Only a response writes its head; without one the status text is an error text.
    answer.status = status_of(status_text, !head.empty());
    return answer;
}

ServiceAnswer ask_keyed(std::string_view encoded_address, std::string_view endpoint,
                        std::string_view account_key, const ServiceSettings& settings) {
    return ask_service(std::string(endpoint) +
                           "/api.htm?format=json&key=" + std::string(account_key) +
                           "&expireDate=2030-03-31&url=" + std::string(encoded_address),
                       settings);
}

Text sina_link_in_page(std::string_view page) {
    return text_between(page, "scope.short_url = \" ", " \"");
}

Text shorten_tencent(std::string_view long_address, std::string_view endpoint) {
    return ask_tencent(encoded_long_address(long_address), endpoint).text;
}

Text shorten_sina(std::string_view long_address, std::string_view endpoint) {
    return sina_link_in_page(ask_sina(encoded_long_address(long_address), endpoint).text);
}

Text shorten_keyed(std::string_view long_address, std::string_view endpoint) {
    return text_between(ask_keyed(encoded_long_address(long_address), endpoint).text, "\"url\":\"",
                        "\"");
}

}  // namespace brevora
