#include "cli/chain/failure_text.h"

namespace brevora::cli {

std::string failure_reason(TransferFailure failure, std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) {
        return std::string(transfer_failure_words(failure));
    }
    // The phases of a request as the command line sets them (PageOptions::timeout_ms):
    // resolve and connect one each, send and receive one each, the sum bounding the whole.
    switch (failure) {
        case TransferFailure::silence:
            return "timed out (no data for " + seconds_words(timeout) + ")";
        case TransferFailure::timeout:
            return "timed out (" + seconds_words(4 * timeout) + " for the whole request)";
        case TransferFailure::connect_timeout:
            return "connect timed out (" + seconds_words(2 * timeout) + ")";
        default:
            return std::string(transfer_failure_words(failure));
    }
}

std::string seconds_words(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    std::string words = std::to_string(count / 1000);
    if (const auto thousandths = count % 1000; thousandths != 0) {
        std::string part = std::to_string(thousandths);
        part.insert(0, 3 - part.size(), '0');
        part.erase(part.find_last_not_of('0') + 1);
        words += '.' + part;
    }
    return words + " s";
}

}  // namespace brevora::cli
