#include "platform/http/curl_body_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace brevora::curl {
namespace {

// Blocks are merged up to this size, so a large body is not kept in thousands of pieces.
constexpr std::size_t kBlockBytes = 64 * 1024;

// From this size on, a body's buffer asks for huge pages.
constexpr std::size_t kHugePageBodyBytes = 4 * 1024 * 1024;
constexpr std::uintptr_t kHugePageBytes = 2 * 1024 * 1024;

// A buffer this large is fresh memory from the kernel, and faulting it in page by page cost
// more than receiving into it (a 32 MiB body took 2.5 times as long per byte as an 8 MiB one
// from warm memory). Only advice: where huge pages are off or short, nothing changes.
void advise_huge_pages(const Bytes& buffer) {
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePageBytes - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

}  // namespace

void BodyBuffer::expect(std::size_t size) {
    clear();
    if (size > 0) {
        blocks_.emplace_back();
        blocks_.back().reserve(size);
        if (size >= kHugePageBodyBytes) {
            advise_huge_pages(blocks_.back());
        }
    }
}

void BodyBuffer::append(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The room made by expect() is filled first; past it (a body longer than announced, or
    // none announced) the body goes on in blocks rather than one buffer regrown and copied.
    if (blocks_.empty() || (blocks_.back().size() >= kBlockBytes &&
                            blocks_.back().capacity() - blocks_.back().size() < size)) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(size, kBlockBytes));
    }
    blocks_.back().insert(blocks_.back().end(), data, data + size);
    size_ += size;
}

// A block read to its end is released at once; the vector itself is emptied when the last
// one is.
void BodyBuffer::release_front() {
    Bytes().swap(blocks_[front_]);
    front_read_ = 0;
    if (++front_ == blocks_.size()) {
        blocks_.clear();
        front_ = 0;
    }
}

std::size_t BodyBuffer::read(std::uint8_t* out, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count && front_ < blocks_.size()) {
        const Bytes& block = blocks_[front_];
        const std::size_t take = std::min(count - copied, block.size() - front_read_);
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(front_read_), take, out + copied);
        copied += take;
        front_read_ += take;
        if (front_read_ == block.size()) {
            release_front();
        }
    }
    size_ -= copied;
    return copied;
}

// One block (the usual case with an announced length) is handed over as it is. Otherwise
// each block is released as soon as it is appended, so the body is not held twice.
Bytes BodyBuffer::take_all() {
    if (blocks_.size() - front_ == 1 && front_read_ == 0) {
        Bytes all = std::move(blocks_[front_]);
        clear();
        return all;
    }
    Bytes all;
    all.reserve(size_);
    while (front_ < blocks_.size()) {
        const Bytes& block = blocks_[front_];
        all.insert(all.end(), block.begin() + static_cast<std::ptrdiff_t>(front_read_),
                   block.end());
        release_front();
    }
    clear();
    return all;
}

void BodyBuffer::clear() {
    blocks_.clear();
    front_ = 0;
    front_read_ = 0;
    size_ = 0;
}

}  // namespace brevora::curl
