/*
 * Runs an HTTP/1.1 test server on a loopback address, optionally over TLS. The constructor binds
 * and listens, then an acceptor thread hands each accepted socket to a worker thread of its own.
 * Each worker reads requests from a buffered stream, records them under the shared mutex, and
 * passes each one to the handler routed by exact path or by the "*" fallback, along with a
 * Connection through which the handler can reply, drip, stall, reset, close or tunnel. An eventfd
 * serves as the stop signal that every blocking poll also waits on; the destructor raises it,
 * shuts down open sockets and joins all threads.
 */
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace brevora::test {
namespace {

// Caps the head at 1 MiB: a client that sends more than this without a blank line loses its
// connection.
constexpr std::size_t kMaxHeadBytes = 1 << 20;

// An ASCII case-insensitive comparison; the four-iterator std::equal also requires equal lengths.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Fills everything but `raw` and `body` from the head (request line and header lines).
bool parse_head(std::string_view head, Request& request) {
    // The head excludes the final blank line, so the last header has no trailing CRLF; find then
    // returns npos, which substr takes as "to the end".
    std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    // A request line needs two spaces, e.g. "GET /a?b HTTP/1.1" gives method GET, target /a?b and
    // path /a.
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return false;
    }
    request.method = std::string(line.substr(0, first_space));
    request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
    request.path = request.target.substr(0, request.target.find('?'));
    while (line_end != std::string_view::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view header = head.substr(start, line_end - start);
        const std::size_t colon = header.find(':');
        // Lines without a colon are skipped; repeated headers are kept in order.
        if (colon != std::string_view::npos) {
            request.headers.emplace_back(std::string(header.substr(0, colon)),
                                         std::string(trim_spaces(header.substr(colon + 1))));
        }
    }
    return true;
}

sockaddr_in loopback_address(std::uint16_t port, Loopback host = {}) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Keeps 127.0.0 from the loopback address and puts host.n in the last octet, so n = 2 gives
    // 127.0.0.2.
    address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & ~0xffU) | host.n);
    address.sin_port = htons(port);
    return address;
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const long sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Ignoring SIGPIPE process-wide also covers writes made through OpenSSL, which do not take the
// MSG_NOSIGNAL flag used by the plain sends here.
void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct FreeContext {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// Reads the first certificate of the PEM and the key; both are freed after use, and both BIOs are
// freed before any throw.
std::unique_ptr<SSL_CTX, FreeContext> make_tls_context(const ServerIdentity& identity) {
    std::unique_ptr<SSL_CTX, FreeContext> context(SSL_CTX_new(TLS_server_method()));
    BIO* certificate_bio = BIO_new_mem_buf(identity.certificate_pem.data(),
                                           static_cast<int>(identity.certificate_pem.size()));
    BIO* key_bio =
        BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
    X509* certificate = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    const bool ok = context && certificate && key &&
                    SSL_CTX_use_certificate(context.get(), certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context.get(), key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificate_bio);
    BIO_free(key_bio);
    if (!ok) {
        throw std::runtime_error("test server: unusable TLS identity");
    }
    return context;
}

}  // namespace

// Returns the value of the first header whose name matches case-insensitively.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Always adds a Content-Length from the body, so `headers` must be empty or whole lines, each
// ending in CRLF. respond("404 Not Found") sends "HTTP/1.1 404 Not Found", then "Content-Length:
// 0" and a blank line.
bool Connection::respond(std::string_view status, std::string_view headers, std::string_view body) {
    std::string response = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    response += body;
    return write(response);
}

struct TestServer::State {
    int listen_fd = -1;
    int stop_fd = -1;  // an eventfd that becomes readable when the server stops
    std::unique_ptr<SSL_CTX, FreeContext> tls;

    // Guards the routes, the recorded requests, the connection count, open_fds and stopping.
    mutable std::mutex mutex;
    std::map<std::string, Handler> routes;
    std::vector<Request> requests;
    std::size_t connections = 0;
    // Tracked so the destructor can shut down the sockets that workers are still serving.
    std::set<int> open_fds;
    bool stopping = false;

    std::thread acceptor;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;  // touched by the acceptor thread, then by the destructor

    void accept_loop();
    void serve(int fd);
    // The socket is closed under the lock, so the destructor's shutdown pass cannot reach a number
    // the system has already handed out again.
    void close_fd(int fd) {
        std::lock_guard lock(mutex);
        open_fds.erase(fd);
        ::close(fd);
    }
    // Tries the exact path, then "*", else returns an empty Handler; the copy lets the handler run
    // outside the lock while route() replaces entries.
    Handler handler_for(const std::string& path) {
        std::lock_guard lock(mutex);
        auto found = routes.find(path);
        if (found == routes.end()) {
            found = routes.find("*");
        }
        return found == routes.end() ? Handler{} : found->second;
    }
};

namespace {

enum class Wait { ready, stopped, timed_out };

class SocketConnection : public Connection {
public:
    // Records how a handler left the connection; any value other than open ends serve's loop after
    // the handler returns.
    enum class End { open, closed, reset, stalled };

    SocketConnection(int fd, SSL* ssl, int stop_fd) : fd_(fd), ssl_(ssl), stop_fd_(stop_fd) {}

    // Reads more bytes into `into`; false at the end of the stream, on error or on stop.
    bool read_more(std::string& into) {
        // Bytes OpenSSL has already decrypted do not make the socket readable, so polling first
        // would block even though data is waiting.
        const bool buffered = ssl_ && SSL_pending(ssl_) > 0;
        if (!buffered && wait_readable(-1) != Wait::ready) {
            return false;
        }
        char buffer[16384];
        const long got =
            ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // Writes at most 1 MiB at a time, so the size fits SSL_write's int length.
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const long sent =
                ssl_ ? SSL_write(ssl_, bytes.data(), chunk)
                     : ::send(fd_, bytes.data(), static_cast<std::size_t>(chunk), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // A step of 0 becomes 1. Pauses come between pieces and not after the last one, and a stop
    // cuts a pause short: 10 bytes with step 4 are written as 4, 4 and 2 with two pauses.
    bool drip(std::string_view bytes, std::chrono::milliseconds pause, std::size_t step) override {
        step = std::max<std::size_t>(step, 1);
        while (!bytes.empty()) {
            const std::size_t size = std::min(step, bytes.size());
            if (!write(bytes.substr(0, size))) {
                return false;
            }
            bytes.remove_prefix(size);
            if (!bytes.empty() && wait_stop(static_cast<int>(pause.count())) == Wait::stopped) {
                return false;
            }
        }
        return true;
    }

    // Only marks the connection; serve closes the socket once the handler returns.
    void close() override { end_ = End::closed; }

    // SO_LINGER on with a zero timeout makes the later close send a reset; serve also skips the
    // TLS shutdown in this case, so no close_notify goes out first.
    void reset() override {
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        end_ = End::reset;
    }

    // Keeps the connection open, reading and discarding whatever arrives, until the client closes
    // or the server stops.
    void stall() override {
        end_ = End::stalled;
        for (;;) {
            if (wait_readable(-1) != Wait::ready) {
                return;
            }
            char buffer[4096];
            if (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                return;  // the client gave up
            }
        }
    }

    // Works only on plain connections: after the 200 line, it relays bytes both ways to the given
    // local port. end_ is set first, so the connection ends after the tunnel whether or not it was
    // opened.
    void tunnel(std::uint16_t port) override {
        end_ = End::closed;
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback_address(port);
        if (ssl_ == nullptr && upstream >= 0 &&
            ::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            write("HTTP/1.1 200 Connection established\r\n\r\n")) {
            relay(upstream);
        } else {
            respond("502 Bad Gateway");
        }
        if (upstream >= 0) {
            ::close(upstream);
        }
    }

    End end() const { return end_; }

private:
    // Copies whatever arrives on either socket to the other until one of them ends.
    void relay(int upstream) {
        for (;;) {
            // The stop eventfd is listed first and checked before any data, so a stop ends the
            // relay.
            pollfd fds[3] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 || fds[0].revents != 0) {
                return;
            }
            // Each pair maps a poll slot to its destination: client bytes go upstream, upstream
            // bytes go to the client.
            for (const auto& [from, to] : {std::pair{1, upstream}, std::pair{2, fd_}}) {
                if (fds[from].revents == 0) {
                    continue;
                }
                char buffer[16384];
                const long got = ::recv(fds[from].fd, buffer, sizeof buffer, 0);
                // A read of 0 means one side has closed, which ends the relay.
                if (got <= 0 ||
                    !send_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                    return;
                }
            }
        }
    }

    Wait wait_readable(int timeout_ms) {
        // POLLRDHUP makes a peer's half-close count as readable, so the read that follows sees the
        // end instead of blocking.
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN | POLLRDHUP, 0}};
        const int ready = ::poll(fds, 2, timeout_ms);
        if (ready == 0) {
            return Wait::timed_out;
        }
        if (ready < 0 || fds[0].revents != 0) {
            return Wait::stopped;
        }
        return Wait::ready;
    }

    Wait wait_stop(int timeout_ms) {
        pollfd stop{stop_fd_, POLLIN, 0};
        // Anything other than a timeout, an error included, counts as a stop.
        return ::poll(&stop, 1, timeout_ms) == 0 ? Wait::timed_out : Wait::stopped;
    }

    int fd_;
    SSL* ssl_;
    int stop_fd_;
    End end_ = End::open;
};

// Reads one request from the connection; false when the client closed or sent garbage.
bool read_request(SocketConnection& connection, std::string& pending, Request& request) {
    std::size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so a head is cut off once the buffer holds more
        // than the limit without a blank line.
        if (pending.size() > kMaxHeadBytes || !connection.read_more(pending)) {
            return false;
        }
    }
    // Reset before parsing, so headers from the previous request do not pile up.
    request = Request{};
    if (!parse_head(std::string_view(pending).substr(0, head_end), request)) {
        return false;
    }
    std::size_t body_size = 0;
    if (const auto length = request.header("Content-Length")) {
        const char* end = length->data() + length->size();
        // Content-Length must be digits only; "12a" stops at 'a' and the connection is dropped.
        // Without the header the body is empty.
        if (std::from_chars(length->data(), end, body_size).ptr != end) {
            return false;
        }
    }
    const std::size_t total = head_end + 4 + body_size;
    while (pending.size() < total) {
        if (!connection.read_more(pending)) {
            return false;
        }
    }
    request.raw = pending.substr(0, total);
    request.body = pending.substr(head_end + 4, body_size);
    pending.erase(0, total);
    return true;
}

}  // namespace

// The listening socket is non-blocking, so an accept after a wake that finds no client fails and
// the loop simply polls again.
void TestServer::State::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{stop_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[0].revents != 0) {
            return;
        }
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex);
            // Checking stopping under the lock means a socket accepted after the destructor's
            // shutdown pass is closed here, never served.
            if (stopping) {
                ::close(fd);
                return;
            }
            open_fds.insert(fd);
            ++connections;
        }
        // Finished workers are joined and dropped on each accept, so the list does not grow with
        // every connection; join does not block because done is already set.
        std::erase_if(workers, [](Worker& worker) {
            if (!worker.done->load()) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers.push_back({std::thread([this, fd, done] {
                               serve(fd);
                               done->store(true);
                           }),
                           done});
    }
}

// The TLS handshake comes first; a failed one closes the socket without a reply.
void TestServer::State::serve(int fd) {
    SSL* ssl = nullptr;
    if (tls) {
        ssl = SSL_new(tls.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            close_fd(fd);
            return;
        }
    }
    SocketConnection connection(fd, ssl, stop_fd);
    std::string pending;
    Request request;
    while (read_request(connection, pending, request)) {
        {
            std::lock_guard lock(mutex);
            // The request is recorded before its handler runs, so tests see it even when the
            // handler stalls or never replies.
            requests.push_back(request);
        }
        if (Handler handler = handler_for(request.path)) {
            handler(request, connection);
        } else {
            connection.respond("404 Not Found");
        }
        const auto asked = request.header("Connection");
        // Stops after a handler has ended the connection or when the client asked for Connection:
        // close.
        if (connection.end() != SocketConnection::End::open ||
            (asked && same_name(*asked, "close"))) {
            break;
        }
    }
    if (ssl) {
        if (connection.end() != SocketConnection::End::reset) {
            SSL_shutdown(ssl);
        }
        // Clears this thread's OpenSSL error queue so leftover errors cannot surface in later
        // calls on the same thread.
        ERR_clear_error();
        SSL_free(ssl);
    }
    close_fd(fd);
}

TestServer::TestServer(std::uint16_t port) : TestServer(nullptr, port) {}

TestServer::TestServer(const ServerIdentity& tls, std::uint16_t port) : TestServer(&tls, port) {}

TestServer::TestServer(Loopback host, std::uint16_t port) : TestServer(nullptr, port, host) {}

// All public constructors end here. A port of 0 lets the system choose one, and getsockname reads
// back the port actually bound.
TestServer::TestServer(const ServerIdentity* tls, std::uint16_t port, Loopback host)
    : state_(std::make_shared<State>()), host_(host) {
    ignore_sigpipe_once();
    State& state = *state_;
    if (tls) {
        state.tls = make_tls_context(*tls);
        tls_ = true;
    }
    state.stop_fd = ::eventfd(0, EFD_CLOEXEC);
    state.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = loopback_address(port, host);
    socklen_t length = sizeof address;
    const int reuse = 1;  // a fixed port may still have connections in TIME_WAIT
    if (state.stop_fd < 0 || state.listen_fd < 0 ||
        ::setsockopt(state.listen_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(state.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state.listen_fd, 64) != 0 ||
        ::getsockname(state.listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test server: cannot listen on " + this->host());
    }
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, once every field it reads has been set.
    state.acceptor = std::thread([&state] { state.accept_loop(); });
}

// Stopping is set and the eventfd written under the lock, so the acceptor cannot add a socket
// after the shutdown pass. The eventfd is never read, so it stays readable and wakes every poll.
TestServer::~TestServer() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(state.stop_fd, &one, sizeof one);
        for (const int fd : state.open_fds) {
            ::shutdown(fd, SHUT_RDWR);  // wakes a blocked TLS handshake or write
        }
    }
    // The acceptor is joined before the workers because it is the only other thread that changes
    // the workers list; the listening and stop sockets close last because the threads poll them.
    state.acceptor.join();
    for (auto& worker : state.workers) {
        worker.thread.join();
    }
    ::close(state.listen_fd);
    ::close(state.stop_fd);
}

void TestServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    // A second route for the same path replaces the first.
    state_->routes[path] = std::move(handler);
}

std::string TestServer::host() const {
    return "127.0.0." + std::to_string(host_.n);
}

std::string TestServer::url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://" + host() + ":" + std::to_string(port_) +
           std::string(path);
}

// Returns a copy, so callers can read it while workers keep recording.
std::vector<Request> TestServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::optional<Request> TestServer::last_request() const {
    std::lock_guard lock(state_->mutex);
    if (state_->requests.empty()) {
        return std::nullopt;
    }
    return state_->requests.back();
}

void TestServer::clear_requests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

// Counts every accepted connection; the count is never lowered when one closes.
std::size_t TestServer::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

// Captures its arguments by value, so one handler can answer any number of requests.
Handler TestServer::reply(std::string status, std::string headers, std::string body) {
    return
        [status = std::move(status), headers = std::move(headers), body = std::move(body)](
            const Request&, Connection& connection) { connection.respond(status, headers, body); };
}

// Sends no Content-Length and says Connection: close, so the body ends when the socket closes; it
// writes `size` bytes of 'x' in blocks of up to 1 MiB and stops at the first failed write.
Handler TestServer::stream_body(std::size_t size) {
    return [size](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(1 << 20, 'x');
        for (std::size_t left = size; left > 0;) {
            const std::size_t step = std::min(left, block.size());
            if (!connection.write(std::string_view(block).substr(0, step))) {
                return;
            }
            left -= step;
        }
        connection.close();
    };
}

// Promises `size` bytes, sends only four, then stalls, so the client waits for the rest until it
// gives up or the server stops.
Handler TestServer::announce_body(std::size_t size) {
    return [size](const Request&, Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                         "\r\n\r\nsome");
        connection.stall();
    };
}

}  // namespace brevora::test
