#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One client's cookies between exchanges, for exchanges that should carry them (the
// command line's hops of one input). libcurl's own cookie engine reads Set-Cookie and
// decides what each request sends; the jar only keeps what the engine held when an
// exchange ended and hands it to the engine of the next one, so a handle that serves
// another client afterwards keeps nothing of it. Nothing is ever read from or written to a
// file.
namespace brevora::curl {

// The most cookies one jar keeps. libcurl takes at most 50 from one response; a chain of
// hops that each set new names would otherwise make the jar, and every request, grow
// without end.
inline constexpr std::size_t kMaxJarCookies = 200;

class CookieJar {
public:
    // The cookies in libcurl's cookie-file form (one line each: domain, subdomains flag,
    // path, secure flag, expiry, name, value, tab-separated), as the engine listed them.
    const std::vector<std::string>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }

    // Keeps these lines in place of the jar's, the first kMaxJarCookies of those not expired
    // by `now` (seconds since 1970): the engine lists a cookie a server deleted, with a
    // past expiry, until its next request.
    void replace(std::vector<std::string> lines, std::int64_t now);
    void clear() { lines_.clear(); }

    // A text two jars compare by: equal exactly when they hold the same cookies (name,
    // value, domain, path, flags), whatever the order the engine listed them in and their
    // expiry times. Empty for an empty jar.
    std::string state() const;

private:
    std::vector<std::string> lines_;
};

}  // namespace brevora::curl
