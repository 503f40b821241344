#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/automation_registry.h"
#include "platform/automation/dispatch.h"

namespace brevora::test {

// What every instance of the fake request class saw, and what it answers.
struct RequestLog {
    // One line per member call: Open("GET","http://a/",False), put Option(4,13056),
    // get Status(). Strings appear quoted as their Text, byte arrays as bytes{1,2}.
    std::vector<std::string> calls;
    int instances = 0;

    Bytes body = {'o', 'k'};
    Text response_headers = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    Variant status = Variant(200);

    // The calls whose line starts with `prefix`, in order.
    std::vector<std::string> calls_starting(std::string_view prefix) const;
};

// Records each member call in the shared log. Answers ResponseBody, GetAllResponseHeaders
// and Status from the log's canned values, accepts the other members the request object
// has, refuses a header with an empty name (as the system object does) and every unknown
// member.
class RecordingRequest : public Dispatch {
public:
    explicit RecordingRequest(std::shared_ptr<RequestLog> log) : log_(std::move(log)) {}
    std::optional<Variant> invoke(std::string_view member, InvokeKind kind,
                                  std::span<const Variant> arguments) override;

private:
    std::shared_ptr<RequestLog> log_;
};

// Registers the fake under the request object's ProgID for its lifetime; the class that
// was registered before comes back afterwards.
class ScopedRequestClass {
public:
    explicit ScopedRequestClass(std::shared_ptr<RequestLog> log);
    ~ScopedRequestClass();
    ScopedRequestClass(const ScopedRequestClass&) = delete;
    ScopedRequestClass& operator=(const ScopedRequestClass&) = delete;

    // Removes the class now, so creation fails until the destructor restores the old one.
    void unregister();

private:
    std::optional<AutomationClass> previous_;
};

// The recorded line of SetRequestHeader(name, value).
std::string set_header(std::string_view name, std::string_view value);

inline constexpr std::string_view kRequestProgId = "WinHttp.WinHttpRequest.5.1";

}  // namespace brevora::test
