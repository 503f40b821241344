#include "services/shortening_services.h"

#include <charconv>
#include <utility>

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

Text sina_page_address(std::string_view encoded_address, std::string_view endpoint) {
    const Text enc(encoded_address);
    return Text(endpoint) + "/share/share.php?url=" + enc + "&title=Hello" + enc;
}

// The session client's request for Sina's page, its status text and head written back.
SessionOptions sina_page_options(const ServiceSettings& settings, Text& status_text,
                                 HeaderText& head) {
    return {.method = 0,
            .response_headers = &head,
            .proxy = utf8_to_text(settings.proxy),
            .timeout_seconds = window_client_seconds(settings.timeout_ms),
            .status_text = &status_text,
            .verify_certificates = settings.certificates != CertificateCheck::ignore};
}

// The window reads no failure: a failed exchange gives it an empty text, as the request
// object hands back no body when its Send fails.
Text reply_text(const ServiceAnswer& answer) {
    return answer.reply ? answer.reply->text : Text{};
}

}  // namespace

ServiceAnswer ask_tencent(std::string_view encoded_address, std::string_view endpoint,
                          const ServiceSettings& settings) {
    return ask_service(std::string(endpoint) + "/gettiny?url=" + std::string(encoded_address),
                       settings);
}

ServiceAnswer ask_sina(std::string_view encoded_address, std::string_view endpoint,
                       const ServiceSettings& settings) {
    Text status_text;
    HeaderText head;
    Result<Text> page = session_exchange(sina_page_address(encoded_address, endpoint),
                                         sina_page_options(settings, status_text, head));
    // Only a response writes its head; without one the status text is an error text.
    const int status = status_of(status_text, !head.empty());
    if (!page) {
        return {.status = status, .reply = page.failure()};
    }
    return {.status = status, .reply = ServiceReply{.text = std::move(*page)}};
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
    return reply_text(ask_tencent(encoded_long_address(long_address), endpoint));
}

// The page as it came, also when its body failed part way: the link may be in what did.
Text shorten_sina(std::string_view long_address, std::string_view endpoint) {
    Text status_text;
    HeaderText head;
    return sina_link_in_page(
        session_fetch(sina_page_address(encoded_long_address(long_address), endpoint),
                      sina_page_options({}, status_text, head)));
}

Text shorten_keyed(std::string_view long_address, std::string_view endpoint) {
    return text_between(reply_text(ask_keyed(encoded_long_address(long_address), endpoint)),
                        "\"url\":\"", "\"");
}

}  // namespace brevora
