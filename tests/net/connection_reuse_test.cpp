#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "net/request_object_fetch.h"
#include "net/session_fetch.h"
#include "platform/http/curl_transfer.h"
#include "tests/support/test_server.h"

// Whether the clients open a connection per request (the window's way, the default) or keep
// one per thread (the command-line program's, once turned on). Its own test program: the
// setting is process-wide.
namespace brevora {
namespace {

using test::TestServer;

using Fetch = std::function<void(const std::string& url)>;

struct Client {
    const char* name;
    Fetch fetch;
    std::size_t requests_for_three;  // the session client follows the redirect
};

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
    ~ConnectionReuseTest() override { curl::keep_connections_per_thread(false); }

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
        EXPECT_EQ(connections_for_three(client.fetch), 3u);
        EXPECT_EQ(server.requests().back().path, "/a");
    }
}

TEST_F(ConnectionReuseTest, KeptConnectionsServeEveryRequestOfAThread) {
    curl::keep_connections_per_thread(true);
    for (const Client& client : kClients) {
        SCOPED_TRACE(client.name);
        server.clear_requests();
        std::thread worker([&] { EXPECT_EQ(connections_for_three(client.fetch), 1u); });
        worker.join();
        EXPECT_EQ(server.requests().size(), client.requests_for_three);
    }
}

TEST_F(ConnectionReuseTest, ThreadsDoNotShareTheirConnections) {
    curl::keep_connections_per_thread(true);
    const Fetch fetch = kClients[0].fetch;
    const std::size_t before = server.connections();
    std::thread first([&] {
        fetch(server.url("/a"));
        fetch(server.url("/a"));
    });
    std::thread second([&] {
        fetch(server.url("/a"));
        fetch(server.url("/a"));
    });
    first.join();
    second.join();
    EXPECT_EQ(server.connections() - before, 2u);
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(ConnectionReuseTest, TurnedOffAgainEveryRequestOpensItsOwnConnectionOnceMore) {
    const Fetch fetch = kClients[0].fetch;
    curl::keep_connections_per_thread(true);
    EXPECT_EQ(connections_for_three(fetch), 1u);
    curl::keep_connections_per_thread(false);
    EXPECT_EQ(connections_for_three(fetch), 3u);
}

}  // namespace
}  // namespace brevora
