#include "platform/http/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace brevora {
namespace {

// EVP_EncodeBlock counts in int; whole groups of three bytes per chunk keep every chunk's
// output free of padding except the last one's.
constexpr std::size_t kChunkBytes = 3 * 1024 * 1024;

}  // namespace

Text base64_encode(const Bytes& data) {
    Text result;
    result.reserve((data.size() + 2) / 3 * 4);
    std::vector<unsigned char> buffer;
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t count = std::min(kChunkBytes, data.size() - done);
        buffer.resize((count + 2) / 3 * 4 + 1);  // EVP_EncodeBlock writes a NUL after the text
        const int written =
            EVP_EncodeBlock(buffer.data(), data.data() + done, static_cast<int>(count));
        result.append(buffer.begin(), buffer.begin() + written);
        done += count;
    }
    return result;
}

}  // namespace brevora
