// url_encode over arbitrary bytes, checked against libcurl's encoder. The whole input is
// the text.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/charset/codepage.h"
#include "text/url_encode.h"

namespace {

using brevora::Text;
using brevora::fuzz::check;

// The deleter lets unique_ptr hand libcurl's string back to curl_free.
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
// The deleter lets the static handle be released with curl_easy_cleanup.
struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl's encoding with "_" and "~" percent-encoded too, as we keep neither.
std::string curl_reference(CURL* handle, std::string_view text) {
    if (text.empty()) {
        return {};  // a length of 0 makes libcurl take the text's strlen
    }
    const std::unique_ptr<char, CurlFree> escaped(
        curl_easy_escape(handle, text.data(), static_cast<int>(text.size())));
    check(escaped != nullptr, "libcurl escapes the text");
    std::string out;
    for (const char* c = escaped.get(); *c != '\0'; ++c) {
        // For "a~b" libcurl gives "a~b", and this loop turns it into "a%7Eb".
        if (*c == '_') {
            out += "%5F";
        } else if (*c == '~') {
            out += "%7E";
        } else {
            out += *c;
        }
    }
    return out;
}

// Gives 0 to 15 for '0'-'9' and 'A'-'F' (for example 'C' gives 12) and -1 for anything else, so a
// lower-case digit fails the caller's check.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;  // lower-case hex is never written
}

// Checks the character set and returns the decoded bytes.
std::string checked_decode(std::string_view encoded, bool keep_unreserved) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // The test needs both digits inside the text, so a trailing "%4" fails.
            check(i + 2 < encoded.size(), "a '%' has room for two digits");
            const int high = hex_value(encoded[i + 1]);
            const int low = hex_value(encoded[i + 2]);
            check(high >= 0 && low >= 0, "'%' is followed by two upper-case hex digits");
            // For "%4A" this gives 4 * 16 + 10 = 74, the byte 'J'.
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's ++i then steps past the second.
            i += 2;
        } else {
            const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '.';
            // With keep_unreserved false, every byte not written as %XX fails this check.
            check(keep_unreserved && kept, "only letters, digits, '-' and '.' are kept");
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Being static, one handle is made on the first run and reused by every later run.
    static const std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view text = input.rest();

    // Judged by the checks below, the first flag keeps letters, digits, '-' and '.' unencoded, and
    // the second encodes the text's UTF-8 form.
    const Text kept = brevora::url_encode(text, true, false);
    check(kept == curl_reference(curl.get(), text), "the same as libcurl, '_' and '~' encoded");
    check(checked_decode(kept, true) == text, "decodes back to the text");

    const Text all = brevora::url_encode(text, false, false);
    // For example, two bytes must give six characters.
    check(all.size() == text.size() * 3, "every byte becomes %XX");
    check(checked_decode(all, false) == text, "decodes back to the text");

    // The text's UTF-8 form is what the two encodings below must decode to.
    const std::string utf8 = brevora::text_to_utf8(text);
    check(checked_decode(brevora::url_encode(text, true, true), true) == utf8,
          "decodes back to the UTF-8 form");
    check(checked_decode(brevora::url_encode(text, false, true), false) == utf8,
          "decodes back to the UTF-8 form");
    return 0;
}
