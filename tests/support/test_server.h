#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_ca.h"

namespace brevora::test {

// One request as the server received it.
struct Request {
    std::string raw;     // every byte of the request: request line, head and body
    std::string method;  // "GET"
    std::string target;  // as on the request line: "/x?a=1"
    std::string path;    // the target without its query: "/x"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, spelled as sent
    std::string body;  // Content-Length bytes; chunked bodies are not understood

    // The value of the first header of that name (ASCII case ignored), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// The client connection a handler answers on. When the handler returns without closing,
// the connection stays open for the client's next request (keep-alive), unless the client
// asked for "Connection: close".
class Connection {
public:
    virtual ~Connection() = default;

    // Writes raw bytes; false once the client has gone away.
    virtual bool write(std::string_view bytes) = 0;
    // Writes "HTTP/1.1 <status>\r\n<headers>Content-Length: <n>\r\n\r\n<body>". `headers`
    // are whole lines, each ended by "\r\n".
    bool respond(std::string_view status, std::string_view headers = {},
                 std::string_view body = {});
    // Writes the bytes a few at a time with a pause between writes.
    virtual bool drip(std::string_view bytes, std::chrono::milliseconds pause,
                      std::size_t step = 1) = 0;
    // Closes gracefully (TLS close_notify, then FIN).
    virtual void close() = 0;
    // Aborts the connection: the client sees a reset (SO_LINGER 0).
    virtual void reset() = 0;
    // Holds the connection open without answering until the client gives up or the server
    // stops. Never delays the server's shutdown.
    virtual void stall() = 0;
    // Answers a proxy's CONNECT on a plain server: "200 Connection established", then relays
    // bytes both ways between the client and 127.0.0.1:<port> until either side closes or
    // the server stops; the connection ends with the tunnel. "502 Bad Gateway" when nothing
    // listens there.
    virtual void tunnel(std::uint16_t port) = 0;
};

using Handler = std::function<void(const Request&, Connection&)>;

// 127.0.0.<n>. Linux answers every address of 127/8 on the loopback device, so servers on
// 127.0.0.2, 127.0.0.3 ... are so many hosts of their own names to a client, with no name
// resolution and no privileges needed.
struct Loopback {
    std::uint8_t n = 1;
};

// A real HTTP/1.1 server on 127.0.0.1 at a free port, plain or TLS, answering in background
// threads (one per connection) until it is destroyed. Requests are routed by path (without
// query); an unknown path gets "404 Not Found". Every complete request is recorded before
// its handler runs, so once a client call returns, requests() shows what it sent.
//
//     TestServer server;
//     server.route("/moved", TestServer::reply("302 Found", "Location: /new\r\n"));
//     server.route("/echo", [](const Request& r, Connection& c) { c.respond("200 OK", {}, r.raw);
//     }); fetch(server.url("/moved")); EXPECT_EQ(server.requests().back().raw, "GET /moved
//     HTTP/1.1\r\n...");
class TestServer {
public:
    // Port 0 picks a free port. A fixed port (80 or 443 inside a private network namespace)
    // lets a client reach the server by a host name without naming a port.
    explicit TestServer(std::uint16_t port = 0);  // plain HTTP
    // HTTPS with this certificate.
    explicit TestServer(const ServerIdentity& tls, std::uint16_t port = 0);
    // Plain HTTP on another loopback address.
    explicit TestServer(Loopback host, std::uint16_t port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Adds or replaces the handler of a path. The path "*" answers every path that has no
    // handler of its own (a proxy sees absolute targets such as "http://host:port/x").
    // Safe while requests are being served.
    void route(const std::string& path, Handler handler);

    std::uint16_t port() const { return port_; }
    // "127.0.0.1", or the Loopback address it listens on.
    std::string host() const;
    // "http://<host>:<port><path>", or https for a TLS server.
    std::string url(std::string_view path = "/") const;
    // The same without a path: what the shortening services take as their endpoint.
    std::string origin() const { return url(""); }

    std::vector<Request> requests() const;
    std::optional<Request> last_request() const;
    void clear_requests();
    // The number of connections accepted so far.
    std::size_t connections() const;

    // A handler that writes one complete response.
    static Handler reply(std::string status, std::string headers = {}, std::string body = {});
    // A handler that answers "200 OK" with `size` bytes of 'x' and no Content-Length, ended
    // by closing the connection; written in blocks, never held whole.
    static Handler stream_body(std::size_t size);
    // A handler that announces a body of `size` bytes, sends four of them and stalls.
    static Handler announce_body(std::size_t size);

private:
    TestServer(const ServerIdentity* tls, std::uint16_t port, Loopback host = {});

    struct State;
    std::shared_ptr<State> state_;
    std::uint16_t port_ = 0;
    Loopback host_;
    bool tls_ = false;
};

}  // namespace brevora::test
