#pragma once

#include <cstdint>

namespace brevora::cli {

// Descriptors a run needs besides its requests' (standard streams, the transfer loop's
// wake-up pair, a store's files, a certificate file being read).
inline constexpr std::uint64_t kReservedDescriptors = 16;
// Descriptors one request in flight may hold: its connection, up to three more kept idle
// by libcurl (which keeps four connections per transfer under way) and the socket pair of
// its host name's lookup.
inline constexpr std::uint64_t kDescriptorsPerRequest = 6;

// Raises the soft limit of open files to the hard one; the soft limit after (when it
// cannot be read, the largest count). A `-j 1024` under the usual soft limit of 1,024
// would otherwise fail its inputs as connections that could not be made.
std::uint64_t raise_open_file_limit();

// The requests in flight that fit `limit` open files, `jobs` at most, 1 at least.
int jobs_within(int jobs, std::uint64_t limit);

}  // namespace brevora::cli
