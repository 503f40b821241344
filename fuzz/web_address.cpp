// The address reader, and the signals over it, on any bytes: what it writes is fit for a
// request line (no space, control or byte of 0x80 and above) and reads back as itself, and
// an IP spelling is stable under the case and trailing dot a host may carry. The whole
// input is one address.
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/address_parts.h"
#include "text/web_address.h"
#ifdef BREVORA_FUZZ_SIGNALS
#include "cli/signals/link_signals.h"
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

    const auto read = brevora::read_web_address(address);
    if (read && read->read_in_full) {
        check(!read->host.empty(), "an address read in full has a host");
        for (const char c : read->href) {
            const auto byte = static_cast<unsigned char>(c);
            check(byte > 0x20 && byte < 0x7f, "the href is printable ASCII");
        }
        const auto again = brevora::read_web_address(read->href);
        check(again && again->href == read->href, "the href reads back as itself");
        check(read->href.starts_with(read->scheme + "://"), "the href starts with its scheme");
    }
    const std::string host = address.substr(0, 32);
    const brevora::IpSpelling spelling = brevora::ip_spelling(host);
    check(brevora::ip_spelling(upper(host)) == spelling, "case does not matter");
    if (!host.empty() && !host.ends_with('.') && !host.starts_with('[')) {
        check(brevora::ip_spelling(host + ".") == spelling, "a trailing dot does not matter");
    }
#ifdef BREVORA_FUZZ_SIGNALS
    const auto signals = brevora::cli::address_signals(address, nullptr);
    check((read && read->read_in_full) || signals.flags.joined().empty() ||
              signals.flags.joined() == "long",
          "an address without a host shows no host signal");
#endif
    return 0;
}
