#include "platform/classes/http_request_class.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/charset/unicode.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/curl_url.h"
#include "platform/http/header_text.h"

namespace brevora {
namespace {

constexpr std::int32_t kIgnoreUnknownCa = 0x0100;
constexpr std::int32_t kIgnoreWrongUsage = 0x0200;
constexpr std::int32_t kIgnoreInvalidName = 0x1000;
constexpr std::int32_t kIgnoreInvalidDate = 0x2000;
constexpr std::int32_t kIgnoreAll =
    kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreInvalidName | kIgnoreInvalidDate;

constexpr std::int32_t kOptionSslErrorIgnoreFlags = 4;
constexpr std::int32_t kOptionEnableRedirects = 6;
// Our own: keep at most this many body bytes and end the exchange there, as if the body
// were whole (0: the usual cap, and a longer body fails).
constexpr std::int32_t kOptionBodyPrefixBytes = 0x4201;

constexpr std::int32_t kProxyDefault = 0;
constexpr std::int32_t kProxyDirect = 1;
constexpr std::int32_t kProxyNamed = 2;

std::optional<std::int32_t> integer_of(const Variant& value) {
    const auto number = value.to_number();
    if (!number || !std::isfinite(*number) || *number < INT32_MIN || *number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

std::optional<std::string> utf8_of(const Variant& value) {
    const auto text = value.to_unicode();
    if (!text) {
        return std::nullopt;
    }
    return unicode_to_utf8(*text);
}

// 0 and -1 mean no limit; other negative values are refused.
std::optional<int> timeout_of(const Variant& value) {
    const auto milliseconds = integer_of(value);
    if (!milliseconds || *milliseconds < -1) {
        return std::nullopt;
    }
    return std::max(*milliseconds, 0);
}

class HttpRequestObject : public Dispatch {
public:
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        if (same_member(member, "Option")) {
            return kind == InvokeKind::property_put ? put_option(arguments) : get_option(arguments);
        }
        if (kind == InvokeKind::property_put) {
            return std::nullopt;
        }
        if (same_member(member, "SetTimeouts")) {
            return set_timeouts(arguments);
        }
        if (same_member(member, "SetProxy")) {
            return set_proxy(arguments);
        }
        if (same_member(member, "Open")) {
            return open(arguments);
        }
        if (same_member(member, "SetRequestHeader")) {
            return set_request_header(arguments);
        }
        if (same_member(member, "Send")) {
            return send(arguments);
        }
        if (!response_ || !arguments.empty()) {
            return std::nullopt;
        }
        if (same_member(member, "ResponseBody")) {
            return response_->body;  // shares the bytes: every read hands out the same array
        }
        if (same_member(member, "GetAllResponseHeaders")) {
            return Variant(curl::decode_header_text(curl::header_lines(response_->head)));
        }
        if (same_member(member, "Status")) {
            return Variant(static_cast<std::int32_t>(response_->status));
        }
        return std::nullopt;
    }

private:
    struct Response {
        long status = 0;
        std::string head;
        Variant body;  // a byte array
    };

    std::optional<Variant> set_timeouts(std::span<const Variant> arguments) {
        if (arguments.size() != 4) {
            return std::nullopt;
        }
        const auto resolve = timeout_of(arguments[0]);
        const auto connect = timeout_of(arguments[1]);
        const auto send = timeout_of(arguments[2]);
        const auto receive = timeout_of(arguments[3]);
        if (!resolve || !connect || !send || !receive) {
            return std::nullopt;
        }
        timeouts_ = {*resolve, *connect, *send, *receive};
        return Variant::empty();
    }

    std::optional<Variant> set_proxy(std::span<const Variant> arguments) {
        const auto setting = arguments.empty() ? std::nullopt : integer_of(arguments[0]);
        if (!setting || arguments.size() > 3) {
            return std::nullopt;
        }
        if (*setting == kProxyDefault || *setting == kProxyDirect) {
            proxy_list_.clear();
            return Variant::empty();
        }
        if (*setting != kProxyNamed || arguments.size() < 2) {
            return std::nullopt;
        }
        // A bypass list is not honoured, so one is refused rather than ignored.
        if (arguments.size() == 3 && !arguments[2].is_empty() &&
            !utf8_of(arguments[2]).value_or("x").empty()) {
            return std::nullopt;
        }
        const auto list = utf8_of(arguments[1]);
        if (!list || !curl::select_proxy(*list, false)) {
            return std::nullopt;
        }
        proxy_list_ = *list;
        return Variant::empty();
    }

    std::optional<Variant> open(std::span<const Variant> arguments) {
        opened_ = false;
        response_.reset();
        headers_.clear();
        if (arguments.size() < 2 || arguments.size() > 3) {
            return std::nullopt;
        }
        const auto method = utf8_of(arguments[0]);
        const auto url = utf8_of(arguments[1]);
        const bool asynchronous =
            arguments.size() == 3 && arguments[2].to_number().value_or(1.0) != 0.0;
        if (!method || !curl::valid_method(*method) || !url || asynchronous) {
            return std::nullopt;
        }
        std::string encoded = curl::encode_url_bytes(*url);
        const auto parsed = curl::parse_http_url(encoded);
        if (!parsed) {
            set_automation_error(static_cast<int>(TransferFailure::bad_address));
            return std::nullopt;
        }
        method_ = *method;
        url_ = std::move(encoded);
        secure_ = parsed->secure;
        opened_ = true;
        return Variant::empty();
    }

    std::optional<Variant> put_option(std::span<const Variant> arguments) {
        const auto index = arguments.size() == 2 ? integer_of(arguments[0]) : std::nullopt;
        const auto value = arguments.size() == 2 ? integer_of(arguments[1]) : std::nullopt;
        if (!index || !value) {
            return std::nullopt;
        }
        if (*index == kOptionSslErrorIgnoreFlags && (*value & ~kIgnoreAll) == 0) {
            ignore_flags_ = *value;
            return Variant::empty();
        }
        if (*index == kOptionEnableRedirects) {
            follow_redirects_ = *value != 0;
            return Variant::empty();
        }
        if (*index == kOptionBodyPrefixBytes && *value >= 0) {
            body_prefix_bytes_ = static_cast<std::size_t>(*value);
            return Variant::empty();
        }
        return std::nullopt;
    }

    std::optional<Variant> get_option(std::span<const Variant> arguments) {
        const auto index = arguments.size() == 1 ? integer_of(arguments[0]) : std::nullopt;
        if (index == kOptionSslErrorIgnoreFlags) {
            return Variant(ignore_flags_);
        }
        if (index == kOptionEnableRedirects) {
            return Variant(follow_redirects_);
        }
        return std::nullopt;
    }

    std::optional<Variant> set_request_header(std::span<const Variant> arguments) {
        if (!opened_ || arguments.size() != 2) {
            return std::nullopt;
        }
        const auto name = utf8_of(arguments[0]);
        const auto value = utf8_of(arguments[1]);
        if (!name || !value || !curl::valid_header(*name, *value)) {
            return std::nullopt;
        }
        const auto same_name = [&](const auto& header) { return same_member(header.first, *name); };
        const auto found = std::find_if(headers_.begin(), headers_.end(), same_name);
        if (value->empty()) {
            std::erase_if(headers_, same_name);
        } else if (found != headers_.end()) {
            found->second = *value;
        } else {
            headers_.emplace_back(*name, *value);
        }
        return Variant::empty();
    }

    std::optional<Variant> send(std::span<const Variant> arguments) {
        response_.reset();
        if (!opened_ || arguments.size() > 1) {
            set_automation_error(static_cast<int>(TransferFailure::bad_address));
            return std::nullopt;
        }
        curl::TransferRequest request;
        if (arguments.size() == 1 && !arguments[0].is_empty()) {
            if (const Bytes* bytes = arguments[0].bytes()) {
                request.body = *bytes;
            } else if (const auto text = utf8_of(arguments[0])) {
                request.body.assign(text->begin(), text->end());
            } else {
                return std::nullopt;
            }
        }
        const auto proxy = curl::select_proxy(proxy_list_, secure_);
        request.method = method_;
        request.url = url_;
        request.headers = headers_;
        request.follow_redirects = follow_redirects_;
        request.timeouts = timeouts_;
        request.proxy = proxy.value_or("");
        request.verify_peer =
            (ignore_flags_ & (kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreInvalidDate)) == 0;
        request.verify_host = (ignore_flags_ & kIgnoreInvalidName) == 0;
        if (body_prefix_bytes_ > 0) {
            request.max_body_bytes = std::min(body_prefix_bytes_, request.max_body_bytes);
            request.keep_body_prefix = true;
        }
        curl::TransferResult result = curl::perform(request);
        if (result.outcome != curl::Outcome::complete) {
            set_automation_error(static_cast<int>(result.failure));
            return std::nullopt;
        }
        response_ =
            Response{result.status, std::move(result.head), Variant(result.body.take_all())};
        return Variant::empty();
    }

    curl::Timeouts timeouts_;
    std::string proxy_list_;
    bool follow_redirects_ = true;
    std::int32_t ignore_flags_ = 0;
    std::size_t body_prefix_bytes_ = 0;

    bool opened_ = false;
    std::string method_;
    std::string url_;
    bool secure_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<Response> response_;
};

}  // namespace

AutomationClass http_request_class() {
    return {"WinHttp.WinHttpRequest.5.1", "{b7e1a0c3-5f2d-4c8e-9a41-3d6f0e2b7c15}",
            [] { return std::make_shared<HttpRequestObject>(); }};
}

}  // namespace brevora
