/*
 * Parses, builds and percent-encodes http and https addresses through libcurl's URL API, and picks
 * a proxy from a WinHttp-style list. parse_http_url answers from a per-thread copy of its last
 * call, and otherwise hands the text to parse_new_http_url. That function gives the text to a
 * CURLU handle, which UrlHandle frees on every return path, and reads each part back through
 * get_part. encode_url_bytes, compose_http_url and select_proxy work on strings alone.
 */
#include "platform/http/curl_url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "platform/charset/ascii.h"

namespace brevora::curl {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

// Copies the part into a std::string and frees libcurl's copy; nullopt whenever libcurl reports no
// such part, as for a URL without a query.
std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string text(value);
    curl_free(value);
    return text;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the text after "scheme:" and its slashes names a path: curl reports "/" both for
// "http://h/" and for "http://h", and only the first has one.
bool names_a_path(std::string_view url) {
    std::size_t at = url.find(':');
    at = url.find_first_not_of('/', at + 1);
    if (at == std::string_view::npos) {
        return false;
    }
    at = url.find_first_of("/?#", at);
    return at != std::string_view::npos && url[at] == '/';
}

std::optional<HttpUrl> parse_new_http_url(std::string_view url) {
    UrlHandle handle(curl_url());
    // libcurl reads a C string, so an embedded NUL would silently cut the address short; such text
    // is refused instead.
    if (!handle || url.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(url);
    // PATH_AS_IS keeps "." and ".." segments as written; ALLOW_SPACE lets raw spaces through,
    // which encode_url_bytes turns into %20 later.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                     CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
    const auto host = get_part(handle.get(), CURLUPART_HOST);
    // DEFAULT_PORT makes libcurl answer 80 or 443 when the URL names no port.
    const auto port = get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty() || !port) {
        return std::nullopt;
    }
    HttpUrl parsed;
    parsed.secure = *scheme == "https";
    parsed.host = *host;
    unsigned number = 0;
    const char* end = port->data() + port->size();
    // The whole port text must be digits, and 1 to 65535, so the cast below keeps the value.
    if (std::from_chars(port->data(), end, number).ptr != end || number == 0 || number > 65535) {
        return std::nullopt;
    }
    parsed.port = static_cast<std::uint16_t>(number);
    if (names_a_path(url)) {
        parsed.path = get_part(handle.get(), CURLUPART_PATH).value_or("/");
    }
    // Stored with its '?', so the query can be appended as it is; the fragment is never read.
    if (const auto query = get_part(handle.get(), CURLUPART_QUERY)) {
        parsed.query = "?" + *query;
    }
    return parsed;
}

}  // namespace

// Example: "é" (bytes C3 A9) becomes "%C3%A9" and " " becomes "%20". A '%' is left alone, so text
// that is already encoded passes through unchanged.
std::string encode_url_bytes(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<HttpUrl> parse_http_url(std::string_view url) {
    // A request's address is parsed more than once on its way (checked, cracked, opened);
    // libcurl's parser is slow enough for that to show per request, so the last answer is
    // kept for each thread.
    struct LastParse {
        std::string url;
        std::optional<HttpUrl> parsed;
    };
    // Each thread keeps its own entry, so no lock is needed. A failed parse is cached too, and the
    // caller always gets a copy.
    thread_local std::optional<LastParse> last;
    if (last && last->url == url) {
        return last->parsed;
    }
    auto parsed = parse_new_http_url(url);
    last = LastParse{std::string(url), parsed};
    return parsed;
}

std::string compose_http_url(bool secure, std::string_view host, std::uint16_t port,
                             std::string_view object_name) {
    const bool bare_ipv6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
    std::string url = secure ? "https://" : "http://";
    // Appended piece by piece: GCC 12 at -O2 mistakes `"[" + std::string(...)` for an
    // overlapping copy (-Wrestrict) and the Release build stops.
    if (bare_ipv6) {
        url.append("[").append(host).append("]");
    } else {
        url.append(host);
    }
    // The port is always written, even when it is the scheme's default.
    url.append(":").append(std::to_string(port));
    if (object_name.empty()) {
        url += "/";
    } else {
        if (!object_name.starts_with('/')) {
            url += '/';
        }
        url += object_name;
    }
    return url;
}

// Example: "http=p1:80;q:8080" gives "q:8080" for https and "p1:80" for http. Among repeated
// entries of one kind, the first wins. An empty server such as "ftp=" spoils the whole list,
// whatever its scheme.
std::optional<std::string> select_proxy(std::string_view proxy_list, bool secure) {
    const std::string_view wanted = secure ? "https" : "http";
    std::optional<std::string> for_scheme;
    std::optional<std::string> for_all;
    std::size_t at = 0;
    while (at < proxy_list.size()) {
        if (proxy_list[at] == ';' || is_space(proxy_list[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < proxy_list.size() && proxy_list[end] != ';' && !is_space(proxy_list[end])) {
            ++end;
        }
        const std::string_view entry = proxy_list.substr(at, end - at);
        at = end;
        const std::size_t equals = entry.find('=');
        const std::string_view server =
            equals == std::string_view::npos ? entry : entry.substr(equals + 1);
        if (server.empty()) {
            return std::nullopt;
        }
        if (equals == std::string_view::npos) {
            for_all = for_all.value_or(std::string(server));
        } else if (equal_ignoring_ascii_case(entry.substr(0, equals), wanted)) {
            for_scheme = for_scheme.value_or(std::string(server));
        }
    }
    return for_scheme ? for_scheme : for_all ? for_all : std::string();
}

}  // namespace brevora::curl
