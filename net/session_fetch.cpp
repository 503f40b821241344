/*
 * Performs one HTTP exchange through WinHttp session, connection and request handles, each opened
 * from the one before, then reads the body, response head and cookies and decodes the page text.
 * fetch walks the steps in a fixed order and counts each successful step on a SessionCall. A
 * failing step writes a numbered message to status_text and leaves through unwind, which lets one
 * pending event through per counted step before closing the handles. Some steps leave instead
 * through abandon, which closes the handles at once. session_fetch and session_exchange differ
 * only in whether the send's transfer failure reaches the caller.
 */
#include "net/session_fetch.h"

#include <algorithm>
#include <limits>

#include "net/event_pump.h"
#include "net/http_method.h"
#include "net/response_text.h"
#include "platform/charset/ascii.h"
#include "platform/charset/codepage.h"
#include "platform/http/http_limits.h"
#include "platform/http/request_options.h"
#include "platform/http/transfer_failure.h"
#include "platform/http/winhttp.h"
#include "text/regex_object.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

enum class SessionError {
    no_platform,
    bad_url,
    no_session,
    no_connection,
    no_request,
    timeouts_refused,
    credentials_refused,
    cookie_option_refused,
    redirect_option_refused,
    headers_refused,
    certificate_option_refused,
    send_failed,
    no_response,
    read_failed,
};

// The texts are the program's own; they are kept in UTF-8 here and handed out as Text.
std::string_view error_message(SessionError error) {
    // Every enumerator has a case, so the empty return after the switch is reached only for a
    // value outside the enum.
    switch (error) {
        case SessionError::no_platform:
            return "700 当前系统不支持WinHttp服务!";
        case SessionError::bad_url:
            return "701 解析URL地址失败!";
        case SessionError::no_session:
            return "702 创建WinHttp会话失败!";
        case SessionError::no_connection:
            return "703 创建WinHttp连接失败!";
        case SessionError::no_request:
            return "704 创建WinHttp请求失败!";
        case SessionError::timeouts_refused:
            return "705 设置超时时间失败!";
        case SessionError::credentials_refused:
            return "707 设置代理凭证失败!";
        case SessionError::cookie_option_refused:
            return "708 禁止自动设置Cookies失败!";
        case SessionError::redirect_option_refused:
            return "709 重定向设置失败!";
        case SessionError::headers_refused:
            return "710 设置协议头失败!";
        case SessionError::send_failed:
            return "711 发送请求失败!";
        case SessionError::no_response:
            return "712 服务器未响应!";
        case SessionError::read_failed:
            return "713 读取数据失败!";
        case SessionError::certificate_option_refused:  // only a caller that ignores certificates
            return "714 设置证书选项失败!";
    }
    return {};
}

// Zero and negative values fall back to the client default. Larger values are clamped where the
// milliseconds would overflow int. Example: 30 gives 30000, while 2147484 exceeds INT_MAX / 1000 =
// 2147483 and gives 2147483647.
int timeout_ms(int seconds) {
    if (seconds <= 0) {
        return curl::kSessionClientTimeoutMs;
    }
    return seconds > std::numeric_limits<int>::max() / 1000 ? std::numeric_limits<int>::max()
                                                            : seconds * 1000;
}

std::u16string wide(std::string_view text) {
    return text_to_unicode(text);
}

template <class T>
void write_output(T* output, T value) {
    // A null output is left alone, which is how omitted outputs are skipped; otherwise the value
    // is moved into the caller's variable.
    if (output != nullptr) {
        *output = std::move(value);
    }
}

// The decoded page, and why the transfer failed (none when it did not): each entry point
// keeps what it tells its caller.
struct Fetched {
    Text text;
    TransferFailure failure = TransferFailure::none;
};

// One call's handles and bookkeeping. The handles close in the order request, connection,
// session; the events owed for the calls that succeeded are processed before that.
class SessionCall {
public:
    // Only a reference to options is kept, so options must outlive this object.
    explicit SessionCall(const SessionOptions& options) : options_(options) {}

    winhttp::Session session{};
    winhttp::Connection connection{};
    winhttp::Request request{};
    TransferFailure failure = TransferFailure::none;  // the send's, once one was made

    // Each counted step owes one pump_pending_events in finish; abandon drops the count.
    void succeeded() { ++succeeded_calls_; }

    void report(SessionError error) const {
        write_output(options_.status_text, utf8_to_text(error_message(error)));
    }

    Fetched unwind(SessionError error) {
        report(error);
        return finish();
    }

    // Unlike unwind, this pumps no events and returns an empty Fetched whose failure is none, even
    // when steps were counted before.
    Fetched abandon(SessionError error) {
        report(error);
        close();
        return {};
    }

    // result stays empty unless the exchange reached decoding; the failure recorded by the send is
    // returned alongside it.
    Fetched finish(Text result = {}) {
        for (int i = 0; i < succeeded_calls_; ++i) {
            pump_pending_events();
        }
        close();
        return {std::move(result), failure};
    }

private:
    // Each handle is reset before the one it was opened from.
    void close() {
        request.reset();
        connection.reset();
        session.reset();
    }

    const SessionOptions& options_;
    int succeeded_calls_ = 0;
};

// Reads until the layer reports no more data, a failure or the size limit. The first chunk is read
// into the empty body by read_all_data, and later chunks are appended after a resize.
Bytes read_body(const winhttp::Request& request, const SessionOptions& options) {
    Bytes body;
    for (;;) {
        std::size_t available = 0;
        if (!winhttp::query_data_available(request, available) || available < 1) {
            break;
        }
        // The check is written as a subtraction so that body.size() + available is never computed
        // and cannot overflow.
        if (available > kMaxBodyBytes - body.size()) {
            // A body this large is no page we can use; keep what fits and say the read failed.
            write_output(options.status_text,
                         utf8_to_text(error_message(SessionError::read_failed)));
            break;
        }
        if (body.empty()) {
            // The first read takes the body as it arrived: copying it out held it twice.
            if (!winhttp::read_all_data(request, body)) {
                write_output(options.status_text,
                             utf8_to_text(error_message(SessionError::read_failed)));
                break;
            }
            // Loops back to ask again, so data that is still arriving is appended by the branch
            // below.
            continue;
        }
        const std::size_t before = body.size();
        body.resize(before + available);
        std::size_t got = 0;
        if (!winhttp::read_data(request, body.data() + before, available, got)) {
            // After a failed read the unused space is dropped, so the body keeps only the bytes
            // already read.
            body.resize(before);
            write_output(options.status_text,
                         utf8_to_text(error_message(SessionError::read_failed)));
            break;
        }
        // A got larger than available is capped. Example: with available 4096 and got 1000, the
        // body grows by exactly 1000 bytes.
        body.resize(before + std::min(got, available));
    }
    return body;
}

bool query_head(const winhttp::Request& request, Text& head) {
    std::size_t size = 0;
    // The first call passes no buffer and only fills size with the byte count needed; only the
    // second call decides success.
    winhttp::query_raw_headers(request, nullptr, size);
    std::u16string buffer(size / sizeof(char16_t), u'\0');
    if (!winhttp::query_raw_headers(request, buffer.data(), size)) {
        return false;
    }
    // The head is cut at the first NUL unit; npos keeps the whole buffer.
    const std::size_t end = buffer.find(u'\0');
    head = unicode_to_text(std::u16string_view(buffer).substr(0, end));
    return true;
}

Fetched fetch(std::string_view url, const SessionOptions& options) {
    // Constructed first and destroyed last, so one initialisation brackets the whole call.
    RegexObject regex;
    SessionCall call(options);
    // This is a copy of the jar, so the caller's cookies change only through write_output near the
    // end.
    const CookieText cookies = options.cookies != nullptr ? *options.cookies : CookieText{};

    if (!winhttp::check_platform()) {
        return call.unwind(SessionError::no_platform);
    }
    call.succeeded();

    winhttp::UrlComponents parts;
    if (!winhttp::crack_url(wide(url), parts)) {
        return call.unwind(SessionError::bad_url);
    }
    call.succeeded();
    const bool secure = parts.scheme == winhttp::Scheme::https;
    // An empty path sends "/" and drops extra_info. Otherwise the query part is appended, e.g.
    // path "/a" and extra "?b=1" give "/a?b=1".
    const std::u16string object_name = parts.path.empty() ? u"/" : parts.path + parts.extra_info;

    // For an http url the proxy text gets an "http=" prefix; for an https url it is passed as
    // given.
    call.session =
        options.proxy.empty()
            ? winhttp::open_session(winhttp::AccessType::no_proxy, u"")
            : winhttp::open_session(winhttp::AccessType::named_proxy,
                                    wide(secure ? options.proxy : "http=" + options.proxy));
    if (!call.session) {
        return call.unwind(SessionError::no_session);
    }
    call.succeeded();

    call.connection = winhttp::connect(call.session, parts.host, parts.port);
    if (!call.connection) {
        return call.unwind(SessionError::no_connection);
    }
    call.succeeded();

    call.request = winhttp::open_request(call.connection, wide(http_method_text(options.method)),
                                         object_name, secure);
    if (!call.request) {
        return call.unwind(SessionError::no_request);
    }
    call.succeeded();
    const winhttp::Request& request = call.request;

    const int timeout = timeout_ms(options.timeout_seconds);
    if (!winhttp::set_timeouts(request, timeout, timeout, timeout, timeout)) {
        return call.unwind(SessionError::timeouts_refused);
    }
    call.succeeded();

    if (!options.user_name.empty() && !options.password.empty() &&
        !winhttp::set_credentials(request, winhttp::AuthTarget::server, wide(options.user_name),
                                  wide(options.password))) {
        // From here until the headers are added, refusals abandon: no events are pumped for the
        // steps counted so far.
        return call.abandon(SessionError::credentials_refused);
    }
    if (!options.proxy_user.empty() && !options.proxy_password.empty() &&
        !winhttp::set_credentials(request, winhttp::AuthTarget::proxy, wide(options.proxy_user),
                                  wide(options.proxy_password))) {
        return call.abandon(SessionError::credentials_refused);
    }
    // The layer's own cookie handling stays off also when the caller sends cookies: only
    // the caller's jar travels, and nothing from one exchange leaks into another.
    if (!winhttp::set_option(request, winhttp::Option::disable_feature, winhttp::kDisableCookies)) {
        return call.abandon(SessionError::cookie_option_refused);
    }
    // Certificate errors are ignored only when verification is turned off; the default sets no
    // option here.
    if (!options.verify_certificates &&
        !winhttp::set_option(request, winhttp::Option::security_flags,
                             winhttp::kIgnoreCertificateErrors)) {
        return call.abandon(SessionError::certificate_option_refused);
    }
    if (options.no_redirect && !winhttp::set_option(request, winhttp::Option::disable_feature,
                                                    winhttp::kDisableRedirects)) {
        return call.abandon(SessionError::redirect_option_refused);
    }

    const HeaderText headers =
        session_request_headers(options.headers, options.method, cookies,
                                options.add_default_headers, options.normalise_header_names);
    if (!winhttp::add_request_headers(request, wide(headers))) {
        return call.unwind(SessionError::headers_refused);
    }
    call.succeeded();

    // body_bytes is sent when it is non-empty; otherwise the bytes of body_text are sent.
    const Bytes body =
        options.body_bytes.empty() ? bytes_from_text(options.body_text) : options.body_bytes;
    const bool sent = winhttp::send_request(request, body);
    // The failure is read whether or not the send succeeded, and session_exchange reports it.
    call.failure = winhttp::transfer_failure(request);
    if (!sent) {
        return call.unwind(SessionError::send_failed);
    }
    call.succeeded();

    if (!winhttp::receive_response(request)) {
        return call.unwind(SessionError::no_response);
    }
    call.succeeded();

    // Read failures do not stop the exchange: what was read is kept and decoded later.
    Bytes response_body = read_body(request, options);

    Text head;
    if (!query_head(request, head)) {
        // Without a head the result is empty, and the cookie, header, location and body outputs
        // stay as the caller had them.
        return call.finish();
    }
    write_output(options.status_text, status_text_of(head));

    CookieText received = collect_set_cookies(head);
    for (std::string_view line : split(head, "\r\n")) {
        // The prefix is matched ignoring case, including its space, and the value starts after its
        // 10 characters. A later Location line overwrites an earlier one.
        if (starts_with_ignoring_ascii_case(line, "Location: ")) {
            write_output(options.location, Text(line.substr(10)));
        }
        // One event pump runs per head line, whether or not the line is a Location line.
        pump_pending_events();
    }
    // The jar is written back only when update_cookies is on and the caller's jar was non-empty;
    // received then holds what merge_cookies returned.
    if (options.update_cookies && !cookies.empty()) {
        CookieText jar = cookies;
        received = merge_cookies(jar, received);
        write_output(options.cookies, std::move(jar));
    }
    write_output(options.received_cookies, std::move(received));
    write_output(options.response_headers, std::move(head));

    // Decoding reads the raw body, so it runs before the body is moved out to response_body.
    Text result = decode_response_text(response_body, regex);
    write_output(options.response_body, std::move(response_body));
    return call.finish(std::move(result));
}

}  // namespace

Text session_fetch(std::string_view url, const SessionOptions& options) {
    // The failure is dropped here; only the decoded text, empty on failure, reaches the caller.
    return fetch(url, options).text;
}

Result<Text> session_exchange(std::string_view url, const SessionOptions& options) {
    Fetched fetched = fetch(url, options);
    // Both the text and the send's failure go to value_or_failure, so a failure of none keeps the
    // text.
    return value_or_failure(std::move(fetched.text), fetched.failure);
}

}  // namespace brevora
