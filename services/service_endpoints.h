#pragma once

#include <string_view>

namespace brevora {

// Where each shortening service lives: scheme and host, without a trailing slash. The
// services take these as a parameter so tests can point them at local servers.
inline constexpr std::string_view kTencentEndpoint = "http://sa.sogou.com";
inline constexpr std::string_view kSinaEndpoint = "https://service.weibo.com";
inline constexpr std::string_view kKeyedEndpoint = "http://suo.im";

// The three endpoints together, the constants above unless a test says otherwise.
struct ServiceEndpoints {
    std::string_view tencent = kTencentEndpoint;
    std::string_view sina = kSinaEndpoint;
    std::string_view keyed = kKeyedEndpoint;
};

// The account key of the keyed service; it travels unencoded in the query.
inline constexpr std::string_view kKeyedAccountKey =
    "9c4e1ab07d3f58e26b0ca4f1@e3a8c05d7b21f964ac0e5d8b2f7a61c3";

}  // namespace brevora
