/*
 * Builds a fake request object for header tests. RecordingRequest::invoke writes one text line per
 * call into a shared RequestLog and answers from the log's canned values. ScopedRequestClass
 * registers a factory for the fake under the request ProgID, and each creation is counted in the
 * log's instances.
 */
#include "tests/net/recording_request.h"

#include <array>

namespace brevora::test {
namespace {

// Renders one argument for a log line: "empty", bytes{...} with each byte in decimal, quoted text
// for UTF-16 strings, and bare to_text for anything else, so Status's 200 shows as 200.
std::string describe(const Variant& value) {
    if (value.is_empty()) {
        return "empty";
    }
    if (const Bytes* bytes = value.bytes()) {
        std::string text = "bytes{";
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            text += (i ? "," : "") + std::to_string((*bytes)[i]);
        }
        return text + "}";
    }
    if (std::holds_alternative<std::u16string>(value.value())) {
        return '"' + value.to_text() + '"';
    }
    return value.to_text();
}

// These members succeed with an empty result; members not listed here and not handled in invoke
// are refused.
bool accepted(std::string_view member) {
    constexpr std::array<std::string_view, 5> kMembers = {"SetTimeouts", "SetProxy", "Open", "Send",
                                                          "Option"};
    for (std::string_view known : kMembers) {
        if (same_member(member, known)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string set_header(std::string_view name, std::string_view value) {
    return "SetRequestHeader(\"" + std::string(name) + "\",\"" + std::string(value) + "\")";
}

std::vector<std::string> RequestLog::calls_starting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.starts_with(prefix)) {
            found.push_back(call);
        }
    }
    return found;
}

std::optional<Variant> RecordingRequest::invoke(std::string_view member, InvokeKind kind,
                                                std::span<const Variant> arguments) {
    // Property reads and writes get a get or put prefix; plain method calls get none, giving lines
    // such as put Option(4,13056).
    std::string line = kind == InvokeKind::property_get   ? "get "
                       : kind == InvokeKind::property_put ? "put "
                                                          : "";
    line += std::string(member) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        line += (i ? "," : "") + describe(arguments[i]);
    }
    // The line is logged before any answer is chosen, so refused and unknown calls still show in
    // the log.
    log_->calls.push_back(line + ")");

    if (same_member(member, "ResponseBody")) {
        return Variant(log_->body);
    }
    if (same_member(member, "GetAllResponseHeaders")) {
        return Variant(log_->response_headers);
    }
    if (same_member(member, "Status")) {
        return log_->status;
    }
    if (same_member(member, "SetRequestHeader")) {
        // A wrong argument count or an empty name makes the call fail with nullopt; tests see that
        // failure path while the call line is still recorded.
        if (arguments.size() != 2 || arguments[0].to_text().empty()) {
            return std::nullopt;
        }
        return Variant::empty();
    }
    return accepted(member) ? std::optional<Variant>(Variant::empty()) : std::nullopt;
}

ScopedRequestClass::ScopedRequestClass(std::shared_ptr<RequestLog> log) {
    // register_automation_class hands back the class previously under this ProgID, if any, kept so
    // the destructor can restore it.
    previous_ = register_automation_class(
        {std::string(kRequestProgId), "{6f1c2a3b-0000-4000-8000-00000000fe7c}", [log] {
             // Counting each creation lets a test prove that no request object was made.
             ++log->instances;
             return std::make_shared<RecordingRequest>(log);
         }});
}

ScopedRequestClass::~ScopedRequestClass() {
    // The fake is removed first, then the earlier class is re-registered; if there was none, the
    // ProgID is left unregistered.
    unregister();
    if (previous_) {
        register_automation_class(std::move(*previous_));
    }
}

void ScopedRequestClass::unregister() {
    unregister_automation_class(kRequestProgId);
}

}  // namespace brevora::test
