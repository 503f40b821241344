#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_ca.h"
#include "tests/support/test_server.h"

// Stand-ins for the three shortening services and for a short-link host, on the ports the
// program uses (80 and 443). Only inside an IsolatedNetwork do the program's host names
// lead to them.
namespace brevora::test {

// The host names the program reaches; inside the isolated network all are 127.0.0.1.
inline const std::vector<std::string> kLocalHosts = {"sa.sogou.com", "service.weibo.com", "suo.im",
                                                     "t.cn"};

// What each service answers, whatever address it is asked to shorten.
inline constexpr std::string_view kTencentLink = "http://url.cn/5hEd3Xz";
inline constexpr std::string_view kSinaLink = "http://t.cn/A6Ab12Cd";
inline constexpr std::string_view kKeyedLink = "http://suo.im/5Zx9Qw";

class LocalServices {
public:
    // Listens on 127.0.0.1:80 and :443 (with a certificate from `ca` for service.weibo.com);
    // throws when a port is taken.
    explicit LocalServices(TestCa& ca);

    // sa.sogou.com, suo.im and t.cn, on port 80.
    TestServer& web() { return web_; }
    // service.weibo.com, on port 443.
    TestServer& weibo() { return weibo_; }

    // A short link http://t.cn<path> that answers "302 Found" with this Location, after a
    // pause when one is given.
    void add_short_link(const std::string& path, const std::string& location,
                        std::chrono::milliseconds pause = {});

    // Waits until `server` has received at least `count` requests for `path`; the last one.
    static std::optional<Request> wait_for_request(
        const TestServer& server, std::string_view path, std::size_t count = 1,
        std::chrono::milliseconds timeout = std::chrono::minutes(1));

private:
    TestServer web_;
    TestServer weibo_;
};

}  // namespace brevora::test
