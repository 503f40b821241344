/*
 * Tests page_request, which turns an address and an options struct into a curl::TransferRequest,
 * and header_field_value, which reads one field out of a raw response head. The first test sends
 * each address twice to a TestServer: once through request_object_fetch and once by running the
 * built transfer through curl::perform. It then requires both raw requests to be byte-identical.
 * The other tests check option defaults and overrides, how a caller's header lines merge with the
 * four default lines, which addresses and lines are refused with which TransferFailure, and how
 * field values are trimmed and converted.
 */
#include "net/page_request.h"

#include <gtest/gtest.h>

#include "net/request_object_fetch.h"
#include "platform/charset/codepage.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::TestServer;

// The typed request and the request-object client send the same bytes for one address.
TEST(PageRequestTest, SendsWhatTheRequestObjectClientSends) {
    TestServer server;
    // The wildcard route answers every path with 200, so each address in the loop completes and a
    // raw request is recorded.
    server.route("*", TestServer::reply("200 OK", "", "body"));
    // The paths cover a query, a space, raw non-ASCII bytes and a path that looks like a header
    // name, so any difference in how the two clients encode the target shows up in the bytes.
    for (const std::string path : {"/a?b=1", "/x y", "/\xE4\xB8\xAD?q=\xC3\xA9", "/user-agent:"}) {
        SCOPED_TRACE(path);
        const std::string url = server.url(path);
        // The settings match the ones given to page_request below: no redirects and 3 seconds,
        // against 3000 ms. This keeps the two recorded requests comparable.
        request_object_fetch(utf8_to_text(url), {.no_redirect = true, .timeout_seconds = 3});
        // The raw request is copied before the second send, because the next request replaces
        // last_request.
        const std::string by_client = server.last_request()->raw;

        const Result<curl::TransferRequest> page =
            page_request(url, {.timeout_ms = 3000, .proxy = "", .follow_redirects = false});
        ASSERT_TRUE(page) << page.failure().words;
        EXPECT_EQ(page->timeouts.receive_ms, 3000);
        EXPECT_FALSE(page->follow_redirects);
        EXPECT_EQ(curl::perform(*page).outcome, curl::Outcome::complete);
        EXPECT_EQ(server.last_request()->raw, by_client);
    }
}

TEST(PageRequestTest, OptionsBecomeTheTransfersSettings) {
    // Empty options must be accepted for a plain http address, so the result is dereferenced
    // unchecked; the expectations pin the defaults.
    const curl::TransferRequest plain = *page_request("http://h/", {});
    EXPECT_EQ(plain.timeouts.connect_ms, 15000);
    EXPECT_EQ(plain.timeouts.total_ms, 0);
    EXPECT_TRUE(plain.verify_peer);
    EXPECT_TRUE(plain.follow_redirects);
    EXPECT_FALSE(plain.keep_body_prefix);
    EXPECT_EQ(plain.proxy, "");

    // timeout_ms also reaches send_ms, one verify_certificates=false clears both peer and host
    // checks, and a body_prefix_bytes of 10 both caps max_body_bytes and turns keep_body_prefix
    // on.
    const curl::TransferRequest tuned = *page_request("https://h/", {.timeout_ms = 2500,
                                                                     .total_timeout_ms = 500,
                                                                     .proxy = "127.0.0.1:8080",
                                                                     .verify_certificates = false,
                                                                     .body_prefix_bytes = 10});
    EXPECT_EQ(tuned.timeouts.send_ms, 2500);
    EXPECT_EQ(tuned.timeouts.total_ms, 500);
    EXPECT_FALSE(tuned.verify_peer);
    EXPECT_FALSE(tuned.verify_host);
    EXPECT_EQ(tuned.proxy, "127.0.0.1:8080");
    EXPECT_EQ(tuned.max_body_bytes, 10u);
    EXPECT_TRUE(tuned.keep_body_prefix);

    // A non-http scheme, a missing scheme, empty text and a scheme with no host must all fail, and
    // transfer_failure_of must map each failure to bad_address.
    for (const char* bad : {"ftp://h/", "h/x", "", "http://"}) {
        SCOPED_TRACE(bad);
        const Result<curl::TransferRequest> refused = page_request(bad, {});
        ASSERT_FALSE(refused);
        EXPECT_EQ(transfer_failure_of(refused.failure()), TransferFailure::bad_address);
    }
}

// A caller's own lines come after the defaults: the first of a name takes the default's
// place, a later one of the same name goes beside it, an empty value removes the name.
TEST(PageRequestTest, OwnLinesAfterTheDefaults) {
    const curl::HeaderLines defaults = page_request("http://h/", {})->headers;
    // The rows below index into this list: 0 is Accept, 2 is Accept-Language and 3 is User-Agent,
    // so a change to the default order or count breaks them.
    ASSERT_EQ(defaults.size(), 4U);
    // Only values are replaced, so the expected list keeps the default's spelling of the name. A
    // caller's "user-agent" therefore still goes out as the default's User-Agent name.
    const auto with = [&](std::vector<std::pair<std::size_t, std::string>> values) {
        curl::HeaderLines lines = defaults;
        for (auto& [index, value] : values) {
            lines[index].second = std::move(value);
        }
        return lines;
    };
    // Builds the expected list when a caller's empty value drops one default line.
    const auto without = [&](std::size_t index) {
        curl::HeaderLines lines = defaults;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
        return lines;
    };
    // Appends caller lines in the caller's spelling, as lines whose names are new go after the
    // defaults.
    const auto plus = [](curl::HeaderLines lines, const curl::HeaderLines& more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    struct Row {
        const char* name;
        curl::HeaderLines own;
        curl::HeaderLines sent;
    };
    // "a default twice" shows only the first Accept takes the default's slot and the second is
    // appended. "set then removed" shows an empty value also drops a line the caller added
    // earlier. Removing a name never sent changes nothing.
    const Row rows[] = {
        {"none", {}, defaults},
        {"a default replaced in place", {{"user-agent", "t/1"}}, with({{3, "t/1"}})},
        {"a default removed", {{"Accept-Language", ""}}, without(2)},
        {"a new line", {{"X-A", "1"}}, plus(defaults, {{"X-A", "1"}})},
        {"a name twice",
         {{"X-A", "1"}, {"x-a", "2"}},
         plus(defaults, {{"X-A", "1"}, {"x-a", "2"}})},
        {"a default twice",
         {{"Accept", "a/b"}, {"Accept", "c/d"}},
         plus(with({{0, "a/b"}}), {{"Accept", "c/d"}})},
        {"set then removed", {{"X-A", "1"}, {"X-A", ""}}, defaults},
        {"a name never sent removed", {{"X-B", ""}}, defaults},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<curl::TransferRequest> page = page_request("http://h/", {.headers = row.own});
        ASSERT_TRUE(page) << page.failure().words;
        EXPECT_EQ(page->headers, row.sent);
    }
    // A line that would smuggle another in is never built.
    for (const curl::HeaderLines& bad :
         {curl::HeaderLines{{"X-A", "1\r\nX-B: 2"}}, curl::HeaderLines{{"X A", "1"}},
          curl::HeaderLines{{"", "1"}}}) {
        const Result<curl::TransferRequest> refused = page_request("http://h/", {.headers = bad});
        ASSERT_FALSE(refused);
        EXPECT_EQ(transfer_failure_of(refused.failure()), TransferFailure::refused_request);
    }
}

// The proxy environment is read only when asked for; the window's requests never ask.
TEST(PageRequestTest, TheProxyEnvironmentOnlyWhenAsked) {
    // Default options, as the window passes them, leave the environment proxy off and set no
    // no_proxy list.
    const curl::TransferRequest window = *page_request("http://h/", {});
    EXPECT_FALSE(window.proxy_from_environment);
    EXPECT_FALSE(window.no_proxy);
    const curl::TransferRequest asked =
        *page_request("http://h/", {.proxy_from_environment = true, .no_proxy = "a.test"});
    EXPECT_TRUE(asked.proxy_from_environment);
    EXPECT_EQ(asked.no_proxy, "a.test");
}

TEST(PageRequestTest, FieldValuesLoseTheBlanksAroundThem) {
    // Matching ignores the case of the name, but the name must stand alone before the colon:
    // "Content-Location" and "Location :" do not match. Spaces and tabs around the value are
    // trimmed, inner blanks stay, and the first of repeated fields wins. The first line is taken
    // as the status line and never as a field. A missing field and a blank field both give an
    // empty string. A value that is not UTF-8 is read as GB18030 and converted, while UTF-8 input
    // passes through unchanged.
    struct Row {
        const char* head;
        const char* name;
        const char* value;
    } rows[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /a\r\n", "Location", "/a"},
        {"HTTP/1.1 302 Found\r\nLocation:  http://h/x \r\n", "Location", "http://h/x"},
        {"HTTP/1.1 302 Found\r\nlocation:\t\thttp://h/x\t\r\n", "Location", "http://h/x"},
        {"HTTP/1.1 302 Found\r\nLocation:a b\r\n", "Location", "a b"},  // inner blanks stay
        {"HTTP/1.1 302 Found\r\nLocation:   \r\n", "Location", ""},
        {"HTTP/1.1 302 Found\r\nContent-Location: /c\r\n", "Location", ""},
        {"HTTP/1.1 302 Found\r\nLocation : /c\r\n", "Location", ""},
        {"HTTP/1.1 302 Found\r\nX: 1\r\nLocation: /1\r\nLocation: /2\r\n", "Location", "/1"},
        {"Location: /status-line-is-no-field\r\n", "Location", ""},
        {"HTTP/1.1 200 OK\r\nRefresh:  0; url=/r \r\n", "Refresh", "0; url=/r"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html \r\n", "content-type", "text/html"},
        {"HTTP/1.1 302 Found\r\nLocation: /\xD6\xD0\r\n", "Location", "/\xE4\xB8\xAD"},  // GB18030
        {"HTTP/1.1 302 Found\r\nLocation: /\xE4\xB8\xAD\r\n", "Location", "/\xE4\xB8\xAD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.head);
        EXPECT_EQ(header_field_value(row.head, row.name), row.value);
    }
}

}  // namespace
}  // namespace brevora
