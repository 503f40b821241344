// The address splitter behind the link signals, and the signals over it, on any bytes: the
// parts always stand in the address in order, and an IP spelling is stable under the
// case and trailing dot a host may carry. The whole input is one address.
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/address_parts.h"
#ifdef BREVORA_FUZZ_SIGNALS
#include "cli/link_signals.h"
#endif

using brevora::fuzz::check;

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string address(input.rest());

    const auto parts = brevora::split_address(address);
    if (parts) {
        check(!parts->host.empty(), "a split address has a host");
        check(address.find(parts->host) != std::string::npos, "the host is in the address");
        check(address.ends_with(parts->rest), "the rest ends the address");
        check(parts->host.find_first_of("/\\?#@") == std::string::npos,
              "the host holds no delimiter");
        if (parts->userinfo) {
            check(address.find(*parts->userinfo + "@") != std::string::npos,
                  "the userinfo stands before an @");
        }
        const brevora::IpSpelling spelling = brevora::ip_spelling(parts->host);
        check(brevora::ip_spelling(upper(parts->host)) == spelling, "case does not matter");
        if (!parts->host.ends_with('.') && !parts->host.starts_with('[')) {
            check(brevora::ip_spelling(parts->host + ".") == spelling,
                  "a trailing dot does not matter");
        }
    }
#ifdef BREVORA_FUZZ_SIGNALS
    const auto signals = brevora::cli::address_signals(address, nullptr);
    check(parts || signals.flags.joined().empty() || signals.flags.joined() == "long",
          "an address without a host shows no host signal");
#endif
    return 0;
}
