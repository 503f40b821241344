#include "cli/service_reply.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/ascii_text.h"
#include "platform/charset/ascii_case.h"
#include "platform/http/curl_url.h"

namespace brevora::cli {
namespace {

constexpr std::size_t kMaxReasonBytes = 200;

// The first line of the trimmed text, cut short where it runs long (an HTML page).
std::string first_line(std::string_view text) {
    text = trim_blanks(text);
    text = trim_blanks(text.substr(0, std::min(text.find_first_of("\r\n"), text.size())));
    if (text.size() <= kMaxReasonBytes) {
        return std::string(text);
    }
    // Back off to the start of a UTF-8 character, so the reason stays readable.
    std::size_t cut = kMaxReasonBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "...";
}

bool success(int status) {
    return status >= 200 && status < 300;
}

std::string refusal(int status, std::string_view text) {
    const std::string line = first_line(text);
    if (!success(status)) {
        return "HTTP " + std::to_string(status) + (line.empty() ? "" : ": " + line);
    }
    return line.empty() ? "empty answer (HTTP " + std::to_string(status) + ")"
                        : "service said: " + line;
}

ShortLinkReading reading_of(int status, std::string_view candidate, std::string_view text) {
    const std::string_view link = trim_blanks(candidate);
    if (success(status) && is_one_web_address(link)) {
        return {std::string(link), std::nullopt};
    }
    return {{}, refusal(status, text)};
}

}  // namespace

bool is_one_web_address(std::string_view text) {
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            return is_blank(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
        return false;
    }
    if (!starts_with_ignoring_ascii_case(text, "http://") &&
        !starts_with_ignoring_ascii_case(text, "https://")) {
        return false;
    }
    return curl::parse_http_url(curl::encode_url_bytes(text)).has_value();
}

ShortLinkReading read_plain_reply(int status, std::string_view text) {
    return reading_of(status, text, text);
}

ShortLinkReading read_keyed_reply(int status, std::string_view text) {
    const auto reply = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (reply.is_object()) {
        const auto url = reply.find("url");
        if (url != reply.end() && url->is_string()) {
            return reading_of(status, url->get_ref<const std::string&>(), text);
        }
    }
    return {{}, refusal(status, text)};
}

ShortLinkReading read_cut_link(int status, std::string_view link, std::string_view page) {
    if (success(status) && trim_blanks(link).empty()) {
        return {{}, "no short link in the page (HTTP " + std::to_string(status) + ")"};
    }
    return reading_of(status, link, page);
}

}  // namespace brevora::cli
