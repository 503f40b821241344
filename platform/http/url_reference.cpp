#include "platform/http/url_reference.h"

#include <curl/curl.h>

#include <memory>

#include "platform/http/curl_url.h"

namespace brevora::curl {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

// Any scheme parses: a hop to ftp: must be seen as one to be refused by name.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

bool set_url(CURLU* url, std::string_view text) {
    const std::string encoded = encode_url_bytes(text);
    return curl_url_set(url, CURLUPART_URL, encoded.c_str(), kParseFlags) == CURLUE_OK;
}

std::optional<std::string> get(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, TextFree> owned(raw);
    return std::string(raw);
}

}  // namespace

std::optional<std::string> resolve_url_reference(std::string_view base,
                                                 std::string_view reference) {
    const UrlHandle url(curl_url());
    // A reference with a NUL in it would be cut short by the C string; it names nothing.
    if (!url || reference.find('\0') != std::string_view::npos ||
        base.find('\0') != std::string_view::npos || !set_url(url.get(), base) ||
        !set_url(url.get(), reference)) {
        return std::nullopt;
    }
    return get(url.get(), CURLUPART_URL);
}

std::string url_scheme(std::string_view url) {
    const UrlHandle handle(curl_url());
    if (!handle || url.find('\0') != std::string_view::npos || !set_url(handle.get(), url)) {
        return {};
    }
    return get(handle.get(), CURLUPART_SCHEME).value_or("");
}

}  // namespace brevora::curl
