// The typed client of the services, in a program where no automation class is registered:
// whatever it asks, it asks without the request object.

#include <gtest/gtest.h>

#include "platform/charset/codepage.h"
#include "platform/http/transfer_failure.h"
#include "services/keyless_services.h"
#include "services/service_exchange.h"
#include "services/shortening_services.h"
#include "tests/support/test_server.h"

namespace brevora {
namespace {

using test::TestServer;

// Uses EXPECT rather than ASSERT so the test goes on, and returns an empty Text when there is no
// reply, so the caller's comparison fails as well instead of reading an empty reply.
Text reply_text(const ServiceAnswer& answer) {
    EXPECT_TRUE(answer.reply);
    return answer.reply ? answer.reply->text : Text();
}

// Settings that pick the typed client; only the calls that pass them are expected to reach the
// server in this program.
const ServiceSettings kTyped{.client = ServiceClient::typed};

TEST(TypedClientTest, AsksEachServiceWithoutTheRequestObject) {
    TestServer server;
    // The "*" route gives every path the same 200 reply, so each service's answer is compared to
    // one text while its request target is checked on its own.
    server.route("*", TestServer::reply("200 OK", "", "http://t.test/1"));
    // The Host header the client sends, and the Referer below repeats, carries the port the server
    // was given by the system.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string encoded = encoded_utf8_address("http://a.test/中");
    // Pins the encoded form first, so the targets below, built from the same string, test how each
    // service assembles its request rather than the encoder.
    ASSERT_EQ(encoded, "http%3A%2F%2Fa.test%2F%E4%B8%AD");

    // With no class to create, the window's client has nothing to send with.
    const ServiceAnswer window = ask_tencent(encoded, server.origin());
    // The default client fails with a refused_request transfer failure, and the server records
    // nothing, so the refusal happens before any connection is made.
    ASSERT_FALSE(window.reply);
    EXPECT_EQ(transfer_failure_named(window.reply.failure().code),
              TransferFailure::refused_request);
    EXPECT_TRUE(server.requests().empty());

    const ServiceAnswer tencent = ask_tencent(encoded, server.origin(), kTyped);
    ASSERT_TRUE(tencent.reply);
    EXPECT_EQ(tencent.status, 200);
    EXPECT_EQ(tencent.reply->text, "http://t.test/1");
    const std::string target = "/gettiny?url=" + encoded;
    // Compares the whole raw request byte for byte, so header order, the Referer built from host
    // plus target, and the exact line endings are all fixed.
    EXPECT_EQ(server.last_request()->raw,
              "GET " + target + " HTTP/1.1\r\nHost: " + host +
                  "\r\nAccept: */*\r\nReferer: http://" + host + target +
                  "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; "
                  "Windows NT 6.1)\r\n\r\n");

    // The keyed service puts its parameters in a fixed order with the encoded address last.
    EXPECT_EQ(reply_text(ask_keyed(encoded, server.origin(), "k", kTyped)), "http://t.test/1");
    EXPECT_EQ(server.last_request()->target,
              "/api.htm?format=json&key=k&expireDate=2030-03-31&url=" + encoded);
    // Only the first keyless service is exercised; its target uses the simple format.
    EXPECT_EQ(reply_text(ask_keyless(keyless_services()[0], encoded, server.origin(), kTyped)),
              "http://t.test/1");
    EXPECT_EQ(server.last_request()->target, "/create.php?format=simple&url=" + encoded);
}

TEST(TypedClientTest, AnAddressItCannotRequestIsNoExchange) {
    // An ftp origin is not an address this client can request, so the answer carries a failure
    // with both its code and its words, and a status of 0 meaning no HTTP status was received.
    const ServiceAnswer answer = ask_tencent("a", "ftp://127.0.0.1", kTyped);
    ASSERT_FALSE(answer.reply);
    EXPECT_EQ(answer.reply.failure().code, "invalid_address");
    EXPECT_EQ(answer.reply.failure().words, "invalid address");
    EXPECT_EQ(answer.status, 0);
}

// The typed client reads a reply up to kServiceReplyPrefixBytes and says when it went on.
TEST(TypedClientTest, ReadsAReplyToItsPrefixAndSaysWhenItWasCut) {
    TestServer server;
    // Tries the boundary from both sides: a reply of exactly the prefix size is whole, while one
    // byte more still yields prefix-size text but is marked as cut.
    for (const std::size_t size : {kServiceReplyPrefixBytes, kServiceReplyPrefixBytes + 1}) {
        SCOPED_TRACE(size);
        server.route("*", TestServer::reply("200 OK", "", std::string(size, 'x')));
        const ServiceAnswer answer = ask_tencent("a", server.origin(), kTyped);
        ASSERT_TRUE(answer.reply);
        EXPECT_EQ(answer.reply->text, std::string(kServiceReplyPrefixBytes, 'x'));
        EXPECT_EQ(answer.reply->cut, size > kServiceReplyPrefixBytes);
    }
}

// The command line's UTF-8 is encoded as the window's Text form of it is, invalid and
// truncated sequences included.
TEST(TypedClientTest, EncodesUtf8AsTheTextFormOfItIsEncoded) {
    const std::string inputs[] = {"a b~.-",
                                  "http://a.test/\xE4\xB8\xAD",
                                  "\xF0\x9F\x98\x80",
                                  "a\xFF"
                                  "b",
                                  "a\xE4\xB8",
                                  "\xED\xA0\x80z",
                                  "\xC0\xAF",
                                  "\xEF\xBB\xBF"
                                  "a",
                                  ""};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // The UTF-8 path must match converting to Text first and encoding that, for every input
        // including the empty string.
        EXPECT_EQ(encoded_utf8_address(input), encoded_long_address(utf8_to_text(input)));
    }
    // A worked case: the lone invalid byte becomes a three-byte escape between a and b, so it is
    // neither dropped nor passed through raw.
    EXPECT_EQ(encoded_utf8_address("a\xFF"
                                   "b"),
              "a%EF%BF%BDb");
}

}  // namespace
}  // namespace brevora
