// base64_encode and basic_credentials over arbitrary bytes, checked against OpenSSL's
// block encoder and decoder. Input: "user\0password" for the credentials; all of it is
// the data for base64_encode.
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "net/basic_credentials.h"

namespace {

using brevora::Text;
using brevora::fuzz::check;

std::string openssl_encode(const std::uint8_t* data, std::size_t size) {
    // Four characters per three bytes, rounded up, plus one for the NUL EVP_EncodeBlock writes
    // after them: 4 bytes need 8 characters and a buffer of 9.
    std::vector<unsigned char> out((size + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(out.data(), data, static_cast<int>(size));
    // written counts the characters without that NUL.
    return std::string(out.begin(), out.begin() + written);
}

// EVP_DecodeBlock keeps the zero bytes the padding stands for; they are cut off here.
std::string openssl_decode(std::string_view text) {
    // Three bytes per four characters, room enough for the zero bytes the padding decodes to.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    check(written >= 0, "OpenSSL decodes our base64");
    std::size_t padding = 0;
    // Counts trailing '=': "YQ==" decodes to three bytes, two of them padding, leaving one.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++padding;
    }
    check(padding <= 2, "at most two '=' at the end");
    return std::string(out.begin(), out.begin() + written - static_cast<int>(padding));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const brevora::Bytes bytes(data, data + size);
    const Text encoded = brevora::base64_encode(bytes);
    check(encoded == openssl_encode(data, size), "the same as EVP_EncodeBlock");
    // 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    check(encoded.size() == (size + 2) / 3 * 4, "four characters per three bytes");
    check(openssl_decode(encoded) == std::string(bytes.begin(), bytes.end()),
          "decodes back to the data");

    // The same bytes read a second time, now split into user and password.
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view user = input.field();
    const std::string_view password = input.rest();
    const Text credentials = brevora::basic_credentials(user, password);
    check(credentials.starts_with("Basic "), "starts with the scheme");
    const std::string pair = std::string(user) + ":" + std::string(password);
    // substr(6) skips the six characters of "Basic ".
    check(openssl_decode(std::string_view(credentials).substr(6)) == pair,
          "decodes back to user:password");
    return 0;
}
