/*
 * Sends one POST with a query string, three caller headers (one of them empty) and a two-byte body
 * to a local server. It then prints the raw request the server recorded and the response head, so
 * these are inspected by eye; only the outcome is asserted.
 */
#include <gtest/gtest.h>

#include "platform/curl_transfer.h"
#include "tests/support/test_server.h"

namespace brevora::curl {
namespace {

TEST(CurlTransferProbe, Shows) {
    test::TestServer server;
    server.route("/x", test::TestServer::reply("200 OK", "X-A: 1\r\n", "hello"));
    TransferRequest request;
    request.method = "POST";
    request.url = server.url("/x?q=1");
    request.headers = {{"User-Agent", "UA"}, {"x-lower", "v"}, {"Empty", ""}};
    request.body = {'a', 'b'};
    TransferResult result = perform(request);
    EXPECT_EQ(result.outcome, Outcome::complete);
    printf("%s\n---\n%s\n", server.last_request()->raw.c_str(), result.head.c_str());
}

}  // namespace
}  // namespace brevora::curl
