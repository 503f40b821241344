/*
 * Builds the two local servers. The one on port 80 answers the fixed service routes with the
 * canned links from the header. The TLS one on 443 has a certificate from the test CA and serves
 * an HTML share page that carries its link inside a script. add_short_link adds redirect routes to
 * the port-80 server after construction, and wait_for_request polls the requests a server has
 * recorded.
 */
#include "tests/app/local_services.h"

#include <algorithm>
#include <thread>

namespace brevora::test {
namespace {

// The share page declares its charset only in a meta element, and carries Chinese text, so
// the link is found only when the page is decoded as UTF-8.
std::string sina_page() {
    // The link sits between spaces inside the quoted script string.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<title>\xE5\x88\x86\xE4\xBA\xAB\xE5\x88\xB0\xE5\xBE\xAE\xE5\x8D\x9A</title>"  // 分享到微博
           "</head>\n<body><div>\xE8\xBD\xAC\xE5\x8F\x91</div>\n"                         // 转发
           "<script>scope.short_url = \" " +
           std::string(kSinaLink) + " \";</script>\n</body></html>\n";
}

}  // namespace

LocalServices::LocalServices(TestCa& ca)
    : web_(80), weibo_(ca.server_for_hosts({"service.weibo.com"}), 443) {
    web_.route("/gettiny", TestServer::reply("200 OK", "Content-Type: text/plain\r\n",
                                             std::string(kTencentLink)));
    web_.route("/api.htm",
               TestServer::reply("200 OK", "Content-Type: application/json\r\n",
                                 "{\"url\":\"" + std::string(kKeyedLink) + "\",\"err\":\"\"}"));
    weibo_.route("/share/share.php",
                 TestServer::reply("200 OK", "Content-Type: text/html\r\n", sina_page()));
}

void LocalServices::add_short_link(const std::string& path, const std::string& location,
                                   std::chrono::milliseconds pause) {
    // location and pause are captured by value because the route is kept after this call returns;
    // a zero pause answers at once.
    web_.route(path, [location, pause](const Request&, Connection& connection) {
        std::this_thread::sleep_for(pause);
        connection.respond("302 Found", "Location: " + location + "\r\n");
    });
}

std::optional<Request> LocalServices::wait_for_request(const TestServer& server,
                                                       std::string_view path, std::size_t count,
                                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<Request> requests = server.requests();
        // Only requests for `path` count. With count 2 and three matching requests, the third is
        // returned.
        std::erase_if(requests, [path](const Request& request) { return request.path != path; });
        if (requests.size() >= count) {
            return requests.back();
        }
        // The deadline is checked after the scan, so requests already received are returned even
        // with a zero timeout.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // Polls every 50 ms until enough requests arrive or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace brevora::test
