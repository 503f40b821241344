#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/charset/text_types.h"

namespace brevora::curl {

// A response body as it arrived, in blocks; read() hands bytes out in order and releases
// each block once it is consumed.
class BodyBuffer {
public:
    // Makes room for a body announced as `size` bytes, so that it arrives in one block that
    // take_all() hands over without a copy.
    void expect(std::size_t size);
    void append(const std::uint8_t* data, std::size_t size);
    // Copies up to `count` bytes out; returns how many.
    std::size_t read(std::uint8_t* out, std::size_t count);
    // The number of bytes read() takes from the next block; 0 when nothing is left.
    std::size_t next_block_size() const {
        return front_ == blocks_.size() ? 0 : blocks_[front_].size() - front_read_;
    }
    std::size_t size() const { return size_; }
    Bytes take_all();
    void clear();

private:
    void release_front();

    // A vector, not a deque: libstdc++'s deque allocates even while empty, and every
    // exchange makes a few of these, most holding one block or none.
    std::vector<Bytes> blocks_;
    std::size_t front_ = 0;       // the first block not yet read to its end
    std::size_t front_read_ = 0;  // bytes of the front block already read
    std::size_t size_ = 0;
};

}  // namespace brevora::curl
