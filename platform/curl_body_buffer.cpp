/*
 * Keeps a response body in a deque of byte blocks, appended at the back and read from the front,
 * with size_ counting the bytes held across all blocks.
 */
#include "platform/curl_body_buffer.h"

#include <algorithm>

namespace brevora::curl {
namespace {

// Blocks are merged up to this size, so a large body is not kept in thousands of pieces.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

void BodyBuffer::append(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // A chunk joins the last block while it is under 64 KiB, so blocks can pass that size: a 10
    // KiB chunk on a 60 KiB block makes 70 KiB; a 100 KiB chunk after a full block starts one
    // reserved at 100 KiB.
    if (blocks_.empty() || blocks_.back().size() >= kBlockBytes) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(size, kBlockBytes));
    }
    blocks_.back().insert(blocks_.back().end(), data, data + size);
    size_ += size;
}

std::size_t BodyBuffer::read(std::uint8_t* out, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count && !blocks_.empty()) {
        Bytes& block = blocks_.front();
        const std::size_t take = std::min(count - copied, block.size());
        std::copy_n(block.begin(), take, out + copied);
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
        copied += take;
        if (block.empty()) {
            blocks_.pop_front();
        }
    }
    size_ -= copied;
    return copied;
}

Bytes BodyBuffer::take_all() {
    Bytes all;
    // One allocation of the full size, then the blocks are concatenated and released.
    all.reserve(size_);
    for (const Bytes& block : blocks_) {
        all.insert(all.end(), block.begin(), block.end());
    }
    clear();
    return all;
}

void BodyBuffer::clear() {
    blocks_.clear();
    size_ = 0;
}

}  // namespace brevora::curl
