#pragma once

#include <cstddef>

namespace brevora {

// The largest response body either HTTP client keeps. A larger answer fails the exchange
// instead of exhausting memory; no page a short-link service sends comes near it.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

// libcurl refuses a response head over 300 kB, and one line of it over 100 kB. A head that
// had reached kLongHeadBytes when the exchange failed is taken to have passed that bound.
inline constexpr std::size_t kLibcurlHeadBytes = std::size_t{300} * 1024;
inline constexpr std::size_t kLongHeadBytes = kLibcurlHeadBytes - std::size_t{100} * 1024;

// Redirects followed before a chain is taken for a loop.
inline constexpr long kMaxRedirects = 10;

}  // namespace brevora
