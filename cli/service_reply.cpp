#include "cli/service_reply.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/charset/ascii.h"
#include "text/control_escape.h"
#include "text/web_address.h"

namespace brevora::cli {
namespace {

// The first line of the trimmed text, as a reason shows it: control characters escaped,
// cut short where it runs long (an HTML page).
std::string first_line(std::string_view text) {
    text = trim_ascii_blanks(text);
    text = trim_ascii_blanks(text.substr(0, std::min(text.find_first_of("\r\n"), text.size())));
    return escape_and_cut(text, kReasonTextBytes);
}

// Reads the keyed reply's "url" member as it streams by, never building the document: the
// last "url" of the top-level object counts, as in a parsed object. Answers false (and so
// stops the parse) past kMaxReplyDepth levels of nesting.
class UrlMemberReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<std::string> url;
    bool top_is_object = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& text) override {
        if (url_is_next_) {
            url_is_next_ = false;
            url = std::move(text);
            return true;
        }
        return value();
    }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            top_is_object = true;
        }
        value();
        return ++depth_ <= kMaxReplyDepth;
    }
    bool key(string_t& name) override {
        url_is_next_ = depth_ == 1 && name == "url";
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        return ++depth_ <= kMaxReplyDepth;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // A value other than a string after "url" replaces an earlier string.
    bool value() {
        if (url_is_next_) {
            url_is_next_ = false;
            url.reset();
        }
        return true;
    }

    std::size_t depth_ = 0;
    bool url_is_next_ = false;
};

bool success(int status) {
    return status >= 200 && status < 300;
}

Failure refusal(int status, std::string_view text) {
    const std::string line = first_line(text);
    if (!success(status)) {
        return {std::string(kUnsuccessfulStatus),
                "HTTP " + std::to_string(status) + (line.empty() ? "" : ": " + line)};
    }
    if (line.empty()) {
        return {std::string(kEmptyReply), "empty answer (HTTP " + std::to_string(status) + ")"};
    }
    return {std::string(kNoLinkInReply), "service said: " + line};
}

Result<std::string> reading_of(int status, std::string_view candidate, std::string_view text) {
    const std::string_view link = trim_ascii_blanks(candidate);
    if (success(status) && is_one_web_address(link)) {
        return std::string(link);
    }
    return refusal(status, text);
}

}  // namespace

bool is_one_web_address(std::string_view text) {
    // No control character either: C1 and bidirectional controls included, a link that
    // holds one would show as something else than it is.
    if (text.empty() || std::any_of(text.begin(), text.end(), is_ascii_blank) ||
        holds_controls(text)) {
        return false;
    }
    if (!starts_with_ignoring_ascii_case(text, "http://") &&
        !starts_with_ignoring_ascii_case(text, "https://")) {
        return false;
    }
    const std::optional<WebAddress> address = read_web_address(text);
    return address && address->is_http();
}

Result<std::string> read_plain_reply(int status, std::string_view text) {
    return reading_of(status, text, text);
}

Result<std::string> read_keyed_reply(int status, std::string_view text) {
    // A reply is a few hundred bytes; what lies past the bound is not read, so a longer
    // reply is an unfinished document and refused.
    const std::string_view read = text.substr(0, kServiceReplyBytes);
    UrlMemberReader reader;
    if (nlohmann::json::sax_parse(read, &reader) && reader.top_is_object && reader.url) {
        return reading_of(status, *reader.url, text);
    }
    return refusal(status, text);
}

Result<std::string> read_cut_link(int status, std::string_view link, std::string_view page) {
    if (success(status) && trim_ascii_blanks(link).empty()) {
        return Failure{std::string(kNoLinkInPage),
                       "no short link in the page (HTTP " + std::to_string(status) + ")"};
    }
    return reading_of(status, link, page);
}

}  // namespace brevora::cli
