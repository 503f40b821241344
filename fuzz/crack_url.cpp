// winhttp::crack_url over arbitrary addresses. Input: a flags byte (bit 0: the rest is
// UTF-16LE units; otherwise each byte is one unit), then the address.
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/http/winhttp.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    // With the flag clear each byte becomes a unit from U+0000 to U+00FF, so only wide mode
    // reaches the rest of the range, lone surrogates included.
    const bool wide = (input.byte() & 1) != 0;
    const std::string_view bytes = input.rest();

    std::u16string url;
    if (wide) {
        // Units are taken little-endian, low byte first; an odd last byte is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            url.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
    } else {
        for (const char c : bytes) {
            url.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
    }

    brevora::winhttp::UrlComponents components;
    // Failing is allowed for any input as long as nothing crashes; only a successful crack has
    // fields whose contract is checked.
    if (brevora::winhttp::crack_url(url, components)) {
        check(components.scheme == brevora::winhttp::Scheme::http ||
                  components.scheme == brevora::winhttp::Scheme::https,
              "only http and https");
        // An empty extra part is allowed, so an address with no query passes as well.
        check(components.extra_info.empty() || components.extra_info.front() == u'?',
              "the extra information is the query, '?' first");
    }
    return 0;
}
