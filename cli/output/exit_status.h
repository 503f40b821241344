#pragma once

namespace brevora::cli {

// The program's exit statuses.
inline constexpr int kExitAllResolved = 0;  // every input gave a result
inline constexpr int kExitSomeFailed = 1;   // at least one input gave none
inline constexpr int kExitUsage = 2;        // unknown option, bad value, missing command
inline constexpr int kExitWriteError = 3;   // standard output could not be written
inline constexpr int kExitStoreError = 4;   // a record could not be kept in the store
inline constexpr int kExitStoreBusy = 5;    // another run writes the store: try again later

}  // namespace brevora::cli
