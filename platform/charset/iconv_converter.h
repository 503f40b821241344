#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// One iconv conversion descriptor, for the code-page layer's own files.
namespace brevora::charset {

class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvConverter() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial state, as before a new input.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    enum class Stop { done, invalid, truncated, full };

    // One iconv call: converts from the front of `in` into `out`, moving both past what was
    // converted, and tells why it stopped. After `invalid` or `truncated`, `in` starts at the
    // sequence in question; reset() before going on.
    Stop step(std::string_view& in, char*& out, std::size_t& out_left) {
        char* src = const_cast<char*>(in.data());  // iconv's signature is not const-correct
        std::size_t src_left = in.size();
        const std::size_t rc = iconv(cd_, &src, &src_left, &out, &out_left);
        const int error = errno;
        in.remove_prefix(in.size() - src_left);
        if (rc != static_cast<std::size_t>(-1)) {
            return Stop::done;
        }
        return error == E2BIG ? Stop::full : error == EILSEQ ? Stop::invalid : Stop::truncated;
    }

    // Converts all of `in`, putting `replacement` in place of each invalid or truncated
    // sequence. `unit` is the size of one input code unit, the step taken past a bad one.
    //
    // The output goes through a buffer of at most 256 KiB and is appended: the string only
    // reserves room for the largest output, which costs nothing until written. Converting
    // straight into a zero-filled string of that size made every page of it resident, and
    // cost more than the conversion itself for a large page. The buffer is not small
    // either: each time it fills, iconv converts again what its inner step had done beyond.
    template <class String>
    String run(std::string_view in, std::size_t unit, std::string_view replacement) {
        using Unit = typename String::value_type;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a converter may be reused
        // No input byte gives more than two bytes of a code page or UTF-16, or more than
        // one code point.
        const std::size_t bound = in.size() * std::max<std::size_t>(2, sizeof(Unit)) + 16;
        String out;
        out.reserve(bound / sizeof(Unit));
        const std::size_t chunk_units = std::min<std::size_t>(bound, 256 << 10) / sizeof(Unit);
        const std::unique_ptr<Unit[]> chunk(new Unit[chunk_units]);
        char* src = const_cast<char*>(in.data());  // iconv's signature is not const-correct
        std::size_t src_left = in.size();
        while (src_left > 0) {
            char* dst = reinterpret_cast<char*>(chunk.get());
            std::size_t dst_left = chunk_units * sizeof(Unit);
            const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            const int error = errno;
            out.append(chunk.get(), chunk_units - dst_left / sizeof(Unit));
            if (rc != static_cast<std::size_t>(-1)) {
                break;
            }
            if (error == E2BIG) {
                continue;
            }
            append_bytes(out, replacement);
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (error == EILSEQ) {
                const std::size_t skip = src_left < unit ? src_left : unit;
                src += skip;
                src_left -= skip;
            } else {
                break;  // EINVAL: the input ends inside a sequence
            }
        }
        return out;
    }

    // Converts all of `in` into `out`, or returns false at the first sequence that is
    // invalid, truncated, or has no form in the target. The output goes through one warm
    // buffer per thread, as in run(): fresh memory for it cost page faults on every call.
    bool run_exact(std::string_view in, std::string& out) {
        constexpr std::size_t kChunk = 256 << 10;
        thread_local const std::unique_ptr<char[]> chunk(new char[kChunk]);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string converted;
        converted.reserve(in.size() + in.size() / 2 + 16);  // UTF-8 Chinese shrinks to 2/3
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        while (src_left > 0) {
            char* dst = chunk.get();
            std::size_t dst_left = kChunk;
            const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            const int error = errno;
            converted.append(chunk.get(), kChunk - dst_left);
            if (rc != static_cast<std::size_t>(-1)) {
                break;
            }
            if (error != E2BIG) {
                return false;
            }
        }
        out = std::move(converted);
        return true;
    }

private:
    // The replacement's bytes, appended as whole units of the output.
    template <class String>
    static void append_bytes(String& out, std::string_view bytes) {
        const std::size_t old_size = out.size();
        out.resize(old_size + bytes.size() / sizeof(typename String::value_type));
        std::memcpy(out.data() + old_size, bytes.data(), bytes.size());
    }

    iconv_t cd_;
};

}  // namespace brevora::charset
