/*
 * Implements the HTTP request automation object as a Dispatch whose invoke() matches member names
 * and hands each to a private handler. SetTimeouts, SetProxy and Option fill options_, which stays
 * from one exchange to the next. Open clears the headers and any response, and sets opened_ only
 * when curl::open_request accepts the method and URL. SetRequestHeader and Send need opened_. A
 * successful Send stores a Response that the three getters read, and any refused Open or Send
 * leaves its TransferFailure as the automation error.
 */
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
#include "platform/http/request_options.h"

namespace brevora {
namespace {

// Refuses a value with no number, NaN, the infinities and anything outside int32; the cast
// truncates toward zero, so 2.7 gives 2 and -1.5 gives -1.
std::optional<std::int32_t> integer_of(const Variant& value) {
    const auto number = value.to_number();
    if (!number || !std::isfinite(*number) || *number < INT32_MIN || *number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

// Yields nullopt only when the value has no UTF-16 form; otherwise it yields that text as UTF-8.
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
    // Folds both forms of no limit into one: -1 and 0 give 0, and 5000 stays 5000.
    return std::max(*milliseconds, 0);
}

class HttpRequestObject : public Dispatch {
public:
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override {
        // Option is the only member that takes a put, so it is matched before the check below
        // refuses every other put.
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
        // The getters take no arguments and fail until a Send has stored a response.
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
            // The status arrives as a long and goes out as an int32 number.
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
        // The timeouts are stored only after all four values pass, so one bad value leaves every
        // earlier timeout in place.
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
        options_.timeouts = {*resolve, *connect, *send, *receive};
        return Variant::empty();
    }

    std::optional<Variant> set_proxy(std::span<const Variant> arguments) {
        // The setting is the first argument. No argument, a non-integer setting or more than three
        // arguments fails.
        const auto setting = arguments.empty() ? std::nullopt : integer_of(arguments[0]);
        if (!setting || arguments.size() > 3) {
            return std::nullopt;
        }
        // Either setting means a direct connection, which an empty proxy list stands for.
        if (*setting == curl::kProxySettingDefault || *setting == curl::kProxySettingDirect) {
            options_.proxy_list.clear();
            return Variant::empty();
        }
        if (*setting != curl::kProxySettingProxy || arguments.size() < 2) {
            return std::nullopt;
        }
        // A bypass list is not honoured, so one is refused rather than ignored.
        if (arguments.size() == 3 && !arguments[2].is_empty() &&
            !utf8_of(arguments[2]).value_or("x").empty()) {
            // A bypass with no text form counts as non-empty through value_or("x"), so it is
            // refused. Only Empty or an empty string passes.
            return std::nullopt;
        }
        const auto list = utf8_of(arguments[1]);
        // The list is stored only after curl::select_proxy accepts it, so a refused list keeps the
        // previous proxy setting.
        if (!list || !curl::select_proxy(*list, false)) {
            return std::nullopt;
        }
        options_.proxy_list = *list;
        return Variant::empty();
    }

    std::optional<Variant> open(std::span<const Variant> arguments) {
        // The state is cleared before any check, so even an Open that fails leaves the object
        // unopened with no headers and no response.
        opened_ = false;
        response_.reset();
        options_.headers.clear();
        if (arguments.size() < 2 || arguments.size() > 3) {
            return std::nullopt;
        }
        const auto method = utf8_of(arguments[0]);
        const auto url = utf8_of(arguments[1]);
        // A third argument with no number counts as true through value_or(1.0), so only a value
        // that converts to 0 is accepted.
        const bool asynchronous =
            arguments.size() == 3 && arguments[2].to_number().value_or(1.0) != 0.0;
        if (!method || !url || asynchronous) {
            return std::nullopt;
        }
        // curl::open_request checks the method and URL against options_. A refusal's
        // TransferFailure code becomes the automation error.
        const TransferFailure refused = curl::open_request(options_, *method, *url);
        if (refused != TransferFailure::none) {
            set_automation_error(static_cast<int>(refused));
            return std::nullopt;
        }
        opened_ = true;
        return Variant::empty();
    }

    std::optional<Variant> put_option(std::span<const Variant> arguments) {
        // A put needs exactly two integer arguments, the option index and its value.
        const auto index = arguments.size() == 2 ? integer_of(arguments[0]) : std::nullopt;
        const auto value = arguments.size() == 2 ? integer_of(arguments[1]) : std::nullopt;
        if (!index || !value) {
            return std::nullopt;
        }
        // The flags are accepted only when they lie inside kIgnoreAllCertificateErrors. A single
        // bit outside it makes the AND nonzero, and the put fails.
        if (*index == curl::kOptionSslErrorIgnoreFlags &&
            (*value & ~curl::kIgnoreAllCertificateErrors) == 0) {
            options_.ignore_flags = *value;
            return Variant::empty();
        }
        if (*index == curl::kOptionEnableRedirects) {
            options_.follow_redirects = *value != 0;
            return Variant::empty();
        }
        return std::nullopt;
    }

    std::optional<Variant> get_option(std::span<const Variant> arguments) {
        const auto index = arguments.size() == 1 ? integer_of(arguments[0]) : std::nullopt;
        // A missing or non-integer index is nullopt, which equals neither constant, so the read
        // fails.
        if (index == curl::kOptionSslErrorIgnoreFlags) {
            return Variant(options_.ignore_flags);
        }
        if (index == curl::kOptionEnableRedirects) {
            return Variant(options_.follow_redirects);
        }
        return std::nullopt;
    }

    std::optional<Variant> set_request_header(std::span<const Variant> arguments) {
        // Headers are refused before a successful Open, whose own clearing would discard them
        // anyway.
        if (!opened_ || arguments.size() != 2) {
            return std::nullopt;
        }
        const auto name = utf8_of(arguments[0]);
        const auto value = utf8_of(arguments[1]);
        // curl::set_request_header decides whether to replace, append or remove, and its false
        // means the name or value was refused.
        if (!name || !value || !curl::set_request_header(options_.headers, *name, *value)) {
            return std::nullopt;
        }
        return Variant::empty();
    }

    std::optional<Variant> send(std::span<const Variant> arguments) {
        // The old response goes first, so a failed Send leaves every getter failing rather than
        // showing a previous exchange.
        response_.reset();
        if (!opened_ || arguments.size() > 1) {
            // A Send without an open request, or with extra arguments, reports bad_address.
            set_automation_error(static_cast<int>(TransferFailure::bad_address));
            return std::nullopt;
        }
        Bytes body;
        // An absent or Empty argument sends no body. A byte array is copied as is, other values go
        // as their UTF-8 text, and a value with neither form fails.
        if (arguments.size() == 1 && !arguments[0].is_empty()) {
            if (const Bytes* bytes = arguments[0].bytes()) {
                body = *bytes;
            } else if (const auto text = utf8_of(arguments[0])) {
                body.assign(text->begin(), text->end());
            } else {
                return std::nullopt;
            }
        }
        curl::TransferResult result =
            curl::perform(curl::build_transfer_request(options_, std::move(body)));
        if (result.outcome != curl::Outcome::complete) {
            set_automation_error(static_cast<int>(result.failure));
            return std::nullopt;
        }
        // take_all moves the received body into a byte-array Variant, which ResponseBody then
        // hands out.
        response_ =
            Response{result.status, std::move(result.head), Variant(result.body.take_all())};
        return Variant::empty();
    }

    // Settings stay from one Open to the next; Open replaces the method and address and
    // clears the headers.
    curl::RequestOptions options_;
    // Set only by a successful Open.
    bool opened_ = false;
    // Holds a value only between a successful Send and the next Open or Send.
    std::optional<Response> response_;
};

}  // namespace

AutomationClass http_request_class() {
    // Each creation through this descriptor makes a fresh object with its own options.
    return {"WinHttp.WinHttpRequest.5.1", "{b7e1a0c3-5f2d-4c8e-9a41-3d6f0e2b7c15}",
            [] { return std::make_shared<HttpRequestObject>(); }};
}

}  // namespace brevora
