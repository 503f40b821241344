/*
 * Counts the connections a test server accepts for three fetches, "/a", "/moved" and "/a", made by
 * each of two clients. Outside a transfer loop each fetch opens its own connection; two tasks
 * posted to one loop open two connections in all and share them for every request; once a loop is
 * destroyed, fetches open their own connections again. The server's connection and request counts
 * only grow, so each check takes a difference or clears requests first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/request_object_fetch.h"
#include "net/session_fetch.h"
#include "platform/http/transfer_loop.h"
#include "tests/support/test_server.h"

// Whether the clients open a connection per request (the window's way) or share the
// connections of the transfer loop they run in (the command-line program's).
namespace brevora {
namespace {

using test::TestServer;

using Fetch = std::function<void(const std::string& url)>;

struct Client {
    const char* name;
    Fetch fetch;
    std::size_t requests_for_three;  // the session client follows the redirect
};

// The request-object client is told not to follow redirects, so three fetches make three requests.
// The session client follows /moved to /a, making four.
const Client kClients[] = {
    {"request object",
     [](const std::string& url) { request_object_fetch(url, {.no_redirect = true}); }, 3},
    {"session", [](const std::string& url) { session_fetch(url); }, 4},
};

class ConnectionReuseTest : public testing::Test {
protected:
    ConnectionReuseTest() {
        server.route("/a", TestServer::reply("200 OK", {}, "a"));
        server.route("/moved", TestServer::reply("302 Found", "Location: /a\r\n"));
    }

    std::size_t connections_for_three(const Fetch& fetch) {
        const std::size_t before = server.connections();
        for (const char* path : {"/a", "/moved", "/a"}) {
            fetch(server.url(path));
        }
        return server.connections() - before;
    }
    TestServer server;
};

TEST_F(ConnectionReuseTest, ByDefaultEveryRequestOpensItsOwnConnection) {
    for (const Client& client : kClients) {
        SCOPED_TRACE(client.name);
        // The session client also needs only three connections for its four requests, so following
        // the redirect opens none.
        EXPECT_EQ(connections_for_three(client.fetch), 3u);
        EXPECT_EQ(server.requests().back().path, "/a");
    }
}

TEST_F(ConnectionReuseTest, TheTasksOfALoopShareItsConnections) {
    for (const Client& client : kClients) {
        SCOPED_TRACE(client.name);
        server.clear_requests();
        curl::TransferLoop loop(2);
        const std::size_t before = server.connections();
        for (int task = 0; task < 2; ++task) {
            loop.post([&] {
                for (const char* path : {"/a", "/moved", "/a"}) {
                    client.fetch(server.url(path));
                }
            });
        }
        while (loop.unfinished() > 0) {
            loop.run_once();
        }
        EXPECT_EQ(server.connections() - before, 2u);  // one per task running at once
        // Two tasks each make requests_for_three requests: six for the request-object client,
        // eight for the session client.
        EXPECT_EQ(server.requests().size(), 2 * client.requests_for_three);
    }
}

TEST_F(ConnectionReuseTest, OutsideALoopEveryRequestOpensItsOwnConnectionAgain) {
    {
        curl::TransferLoop loop(1);
        loop.post([&] { connections_for_three(kClients[0].fetch); });
        loop.run_once();
        while (loop.unfinished() > 0) {
            loop.run_once();
        }
    }
    // The loop was destroyed at the closing brace above, so these fetches run outside any loop.
    EXPECT_EQ(connections_for_three(kClients[0].fetch), 3u);
}

}  // namespace
}  // namespace brevora
