#pragma once

#include <cstddef>

namespace brevora {

// The largest response body either HTTP client keeps. A larger answer fails the exchange
// instead of exhausting memory; no page a short-link service sends comes near it.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;

// The largest response head either HTTP client keeps, below libcurl's own bound on a whole
// head (300 kB), so that a larger one fails for a reason the transfer can name.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{256} * 1024;

// Redirects followed before a chain is taken for a loop.
inline constexpr long kMaxRedirects = 10;

}  // namespace brevora
