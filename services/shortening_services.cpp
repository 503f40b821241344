#include "services/shortening_services.h"

#include "net/request_object_fetch.h"
#include "net/session_fetch.h"
#include "text/text_between.h"
#include "text/url_encode.h"

namespace brevora {
namespace {

Text encoded(std::string_view long_address) {
    return url_encode(long_address, /*keep_unreserved=*/true, /*as_utf8=*/true);
}

Text fetch_text(const Text& url) {
    return text_from_bytes(request_object_fetch(url, {.method = 0}));
}

}  // namespace

Text shorten_tencent(std::string_view long_address, std::string_view endpoint) {
    return fetch_text(Text(endpoint) + "/gettiny?url=" + encoded(long_address));
}

Text shorten_sina(std::string_view long_address, std::string_view endpoint) {
    const Text enc = encoded(long_address);
    const Text page = session_fetch(
        Text(endpoint) + "/share/share.php?url=" + enc + "&title=Hello" + enc, {.method = 0});
    return text_between(page, "scope.short_url = \" ", " \"");
}

Text shorten_keyed(std::string_view long_address, std::string_view endpoint) {
    const Text reply =
        fetch_text(Text(endpoint) + "/api.htm?format=json&key=" + Text(kKeyedAccountKey) +
                   "&expireDate=2030-03-31&url=" + encoded(long_address));
    return text_between(reply, "\"url\":\"", "\"");
}

}  // namespace brevora
