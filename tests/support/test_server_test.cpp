/*
 * Tests TestServer at the socket level. A RawClient opens a plain TCP connection to a loopback
 * address, writes request bytes and reads back the raw response bytes, so each test compares exact
 * wire bytes and then checks the server's own record through requests() and connections(). The
 * cases are keep-alive pipelining, binding to another 127/8 address, shutdown while handlers
 * stall, CONNECT tunnelling and a TLS server receiving plaintext.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// A bare client socket, so the server is seen without any HTTP client in between.
class RawClient {
public:
    // The address is 127.0.0.<host>: INADDR_LOOPBACK with its low byte cleared and host put in its
    // place, so host 3 gives 0x7f000003, which is 127.0.0.3. Address and port go through htonl and
    // htons into network order. A failed connect is only recorded, so tests check connected()
    // before sending.
    explicit RawClient(std::uint16_t port, std::uint8_t host = 1)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & ~0xffU) | host);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        // MSG_NOSIGNAL stops a write to a connection the server has closed from raising SIGPIPE
        // and ending the test program. A short or failed send fails the test.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Everything up to and including the first empty line.
    std::string read_head() {
        std::string head;
        char byte;
        // Reads one byte per recv so that nothing past the blank line is consumed, leaving any
        // later bytes for the next read. If the server closes first, it returns the partial head.
        while (!head.ends_with("\r\n\r\n") && ::recv(fd_, &byte, 1, 0) == 1) {
            head += byte;
        }
        return head;
    }
    // Everything until the server closes the connection.
    std::string read_to_end() {
        std::string all;
        char buffer[4096];
        ssize_t got;
        // recv returns 0 at the server's FIN and -1 on an error such as a reset, and either ends
        // the loop with whatever had arrived.
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(TestServerTest, ServesKeepAliveRequestsOnOneConnectionUntilAskedToClose) {
    TestServer server;
    server.route("/a", TestServer::reply("200 OK", "", "A"));
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    // Three pipelined requests go out in one send. The unrouted POST carries a 3-byte body that
    // must be consumed by Content-Length before the third request can be parsed. The last
    // request's Connection: close makes the server close the connection after answering, which
    // ends read_to_end.
    client.send(
        "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /b?q HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz"
        "GET /a HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.read_to_end(),
              "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA"
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
              "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA");
    // A single accepted connection shows that all three requests were served keep-alive.
    EXPECT_EQ(server.connections(), 1u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // raw keeps the body; path drops the query "?q" while target keeps it; header() finds the
    // header although the name is given in lower case.
    EXPECT_EQ(requests[1].raw, "POST /b?q HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz");
    EXPECT_EQ(requests[1].path, "/b");
    EXPECT_EQ(requests[1].target, "/b?q");
    EXPECT_EQ(requests[1].body, "xyz");
    EXPECT_EQ(requests[1].header("content-length"), "3");
}

TEST(TestServerTest, ListensOnTheLoopbackAddressItIsGivenOnly) {
    TestServer server(Loopback{3});
    server.route("/a", TestServer::reply("200 OK", "", "A"));
    EXPECT_EQ(server.url("/a"), "http://127.0.0.3:" + std::to_string(server.port()) + "/a");
    RawClient client(server.port(), 3);
    ASSERT_TRUE(client.connected());
    client.send("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.read_to_end(), "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA");
}

TEST(TestServerTest, StopsWhileHandlersStallAndClientsHang) {
    auto server = std::make_unique<TestServer>();
    server->route("/stall", [](const Request&, Connection& c) { c.stall(); });
    server->route("/drip", [](const Request&, Connection& c) {
        // With step 1 and a 1000 ms pause, 1000 bytes would take about 1000 s, roughly 17 minutes,
        // so destroying the server must not wait for this handler.
        c.drip(std::string(1000, 'x'), std::chrono::milliseconds(1000));
    });
    RawClient stalled(server->port());
    RawClient dripped(server->port());
    RawClient idle(server->port());  // connected, never sends a byte
    stalled.send("GET /stall HTTP/1.1\r\n\r\n");
    dripped.send("GET /drip HTTP/1.1\r\n\r\n");
    // Requests are recorded before their handlers run, so once both are recorded their handlers
    // have started or are about to; the idle client has no request to wait for.
    while (server->requests().size() < 2) {
        std::this_thread::yield();
    }
    server.reset();  // returns: the test would hang otherwise
    // After shutdown the stalled connection ends, whether by close or by reset, without a single
    // response byte.
    EXPECT_EQ(stalled.read_to_end(), "");
}

TEST(TestServerTest, TunnelRelaysBothWaysUntilTheFarEndCloses) {
    TestServer target;
    target.route("/t", TestServer::reply("200 OK", "", "T"));
    TestServer proxy;
    // The "*" route catches the CONNECT, whose target is an authority rather than a path.
    proxy.route("*", [&target](const Request&, Connection& c) { c.tunnel(target.port()); });
    const std::string authority = "127.0.0.1:" + std::to_string(target.port());
    RawClient client(proxy.port());
    client.send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    // read_head is used here instead of read_to_end because the tunnel stays open, so reading to
    // the end would block.
    EXPECT_EQ(client.read_head(), "HTTP/1.1 200 Connection established\r\n\r\n");
    // This request travels through the tunnel to target. Its Connection: close makes target close,
    // which ends the tunnel and so the client's read.
    client.send("GET /t HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.read_to_end(), "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nT");
    // The proxy records only the CONNECT; the tunnelled GET is recorded by target alone.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[0].target, authority);
    EXPECT_EQ(target.requests().size(), 1u);

    const std::uint16_t nothing_there = TestServer().port();
    proxy.route("*", [nothing_there](const Request&, Connection& c) { c.tunnel(nothing_there); });
    RawClient refused(proxy.port());
    refused.send("CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(refused.read_to_end(), "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
}

// Plaintext sent to a TLS port is never parsed as HTTP, so nothing is recorded. read_to_end only
// waits for the server to drop the connection, so the check that follows sees the final state.
TEST(TestServerTest, TlsServerSpeaksTlsOnly) {
    TestServer server(TestCa::shared().server());
    EXPECT_EQ(server.url("/x").substr(0, 8), "https://");
    RawClient plain(server.port());
    plain.send("GET /x HTTP/1.1\r\n\r\n");
    plain.read_to_end();
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace brevora::test
