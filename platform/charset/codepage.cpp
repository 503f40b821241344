#include "platform/charset/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace brevora {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kUnicodeCharset = "UTF-16LE";
constexpr const char* kUtf8Charset = "UTF-8";

constexpr std::string_view kReplacementUtf16{"\xFD\xFF", 2};
constexpr std::string_view kReplacementUtf8{"\xEF\xBF\xBD", 3};
constexpr std::string_view kReplacementGb18030{"\x84\x31\xA4\x37", 4};

// The replacement's bytes, appended as whole units of the output.
template <class String>
void append_bytes(String& out, std::string_view bytes) {
    const std::size_t old_size = out.size();
    out.resize(old_size + bytes.size() / sizeof(typename String::value_type));
    std::memcpy(out.data() + old_size, bytes.data(), bytes.size());
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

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
        const std::size_t bound = in.size() * 2 + 16;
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
    iconv_t cd_;
};

// The four fixed directions each keep one converter per thread: opening one costs more than
// converting a short string, and the program converts many short strings.
template <class String = std::string>
String transcode(Converter& converter, std::string_view in, std::size_t unit,
                 std::string_view replacement) {
    if (in.empty() || !converter.valid()) {
        return {};
    }
    return converter.run<String>(in, unit, replacement);
}

std::string_view bytes_of(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

}  // namespace

std::u16string text_to_unicode(std::string_view text) {
    thread_local Converter converter(kUnicodeCharset, kTextCharset);
    return transcode<std::u16string>(converter, text, 1, kReplacementUtf16);
}

Text unicode_to_text(std::u16string_view text) {
    thread_local Converter converter(kTextCharset, kUnicodeCharset);
    return transcode(converter, bytes_of(text), 2, kReplacementGb18030);
}

std::string text_to_utf8(std::string_view text) {
    thread_local Converter converter(kUtf8Charset, kTextCharset);
    return transcode(converter, text, 1, kReplacementUtf8);
}

Text utf8_to_text(std::string_view utf8) {
    thread_local Converter converter(kTextCharset, kUtf8Charset);
    return transcode(converter, utf8, 1, kReplacementGb18030);
}

bool decode_charset(std::string_view bytes, const char* charset, std::u16string& out) {
    Converter converter(kUnicodeCharset, charset);
    if (!converter.valid()) {
        return false;
    }
    out = converter.run<std::u16string>(bytes, 1, kReplacementUtf16);
    return true;
}

bool decode_charset_to_text(std::string_view bytes, const char* charset, Text& out) {
    // A page is nearly always in the charset of the page before: keep that one converter.
    thread_local std::string last_charset;
    thread_local std::unique_ptr<Converter> last;
    if (!last || last_charset != charset) {
        last = std::make_unique<Converter>(kTextCharset, charset);
        last_charset = charset;
    }
    if (!last->valid()) {
        return false;
    }
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    return last->run_exact(bytes, out);
}

}  // namespace brevora
