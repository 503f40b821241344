#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/text_types.h"

namespace brevora::curl {

// A response body as it arrived, in blocks; read() hands bytes out in order and releases
// each block once it is consumed.
class BodyBuffer {
public:
    void append(const std::uint8_t* data, std::size_t size);
    // Copies up to `count` bytes out; returns how many.
    std::size_t read(std::uint8_t* out, std::size_t count);
    // The size of the block that read() takes from next; 0 when nothing is left.
    std::size_t next_block_size() const { return blocks_.empty() ? 0 : blocks_.front().size(); }
    std::size_t size() const { return size_; }
    Bytes take_all();
    void clear();

private:
    std::deque<Bytes> blocks_;
    std::size_t size_ = 0;
};

}  // namespace brevora::curl
