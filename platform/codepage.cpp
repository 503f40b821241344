/*
 * Converts between the program's GB18030 text, UTF-16LE, UTF-8 and named charsets with iconv. Each
 * call opens a Converter, runs the whole input through it once and closes it; run writes a
 * replacement for each invalid or truncated sequence instead of failing, and an empty result also
 * stands for a charset pair iconv could not open.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace brevora {
namespace {

constexpr const char* kTextCharset = "GB18030";
constexpr const char* kUnicodeCharset = "UTF-16LE";
constexpr const char* kUtf8Charset = "UTF-8";

constexpr std::string_view kReplacementUtf16{"\xFD\xFF", 2};
constexpr std::string_view kReplacementUtf8{"\xEF\xBF\xBD", 3};
constexpr std::string_view kReplacementGb18030{"\x84\x31\xA4\x37", 4};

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

    // iconv_open reports failure as (iconv_t)-1, so the destructor closes only a descriptor that
    // opened.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`, putting `replacement` in place of each invalid or truncated
    // sequence. `unit` is the size of one input code unit, the step taken past a bad one.
    std::string run(std::string_view in, std::size_t unit, std::string_view replacement) {
        std::string out;
        // A first guess at the output size: 10 input bytes get 36 bytes, doubled to 72 on the
        // first E2BIG.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());  // iconv's signature is not const-correct
        std::size_t src_left = in.size();
        std::size_t written = 0;
        while (src_left > 0) {
            char* dst = out.data() + written;
            std::size_t dst_left = out.size() - written;
            const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            // iconv moves src and dst as it goes, so written counts what has landed even when the
            // call stops early and the loop resumes after it.
            written = out.size() - dst_left;
            if (rc != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            if (out.size() - written < replacement.size()) {
                out.resize(out.size() * 2 + replacement.size());
            }
            std::memcpy(out.data() + written, replacement.data(), replacement.size());
            written += replacement.size();
            // The shift state is reset before conversion resumes after the replacement.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (errno == EILSEQ) {
                // A bad sequence is skipped one unit at a time, so a run of bad bytes can give
                // several replacements; a tail shorter than a unit is skipped whole.
                const std::size_t skip = src_left < unit ? src_left : unit;
                src += skip;
                src_left -= skip;
            } else {
                break;  // EINVAL: the input ends inside a sequence
            }
        }
        out.resize(written);
        return out;
    }

private:
    iconv_t cd_;
};

std::string transcode(std::string_view in, const char* to, const char* from, std::size_t unit,
                      std::string_view replacement) {
    // Empty input gives an empty result without opening iconv.
    if (in.empty()) {
        return {};
    }
    Converter converter(to, from);
    return converter.valid() ? converter.run(in, unit, replacement) : std::string{};
}

std::u16string utf16_from_bytes(const std::string& bytes) {
    // An odd trailing byte is dropped: 5 bytes give 2 code units.
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string_view bytes_of(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

}  // namespace

std::u16string text_to_unicode(std::string_view text) {
    return utf16_from_bytes(transcode(text, kUnicodeCharset, kTextCharset, 1, kReplacementUtf16));
}

Text unicode_to_text(std::u16string_view text) {
    // The input steps by 2 bytes, one UTF-16 unit, past each bad sequence.
    return transcode(bytes_of(text), kTextCharset, kUnicodeCharset, 2, kReplacementGb18030);
}

std::string text_to_utf8(std::string_view text) {
    return transcode(text, kUtf8Charset, kTextCharset, 1, kReplacementUtf8);
}

Text utf8_to_text(std::string_view utf8) {
    return transcode(utf8, kTextCharset, kUtf8Charset, 1, kReplacementGb18030);
}

bool decode_charset(std::string_view bytes, const char* charset, std::u16string& out) {
    Converter converter(kUnicodeCharset, charset);
    if (!converter.valid()) {
        return false;
    }
    out = utf16_from_bytes(converter.run(bytes, 1, kReplacementUtf16));
    return true;
}

}  // namespace brevora
