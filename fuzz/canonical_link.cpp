// The reader of the canonical address a page names, straight from the server, and the
// absolute address made of it. Input: the page.
#include <string>

#include "cli/chain/chain_follower.h"
#include "cli/chain/hop.h"
#include "fuzz/fuzz_input.h"
#include "platform/charset/ascii.h"
#include "text/control_escape.h"
#include "text/html/canonical_link.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const std::string_view page = input.rest();
    // The containment check below looks for the link only within these first kPageBytesRead bytes
    // of the page, so a link found further on breaks it.
    const std::string_view read = page.substr(0, brevora::kPageBytesRead);
    const auto link = brevora::canonical_link(page);
    if (link) {
        check(!link->empty(), "a canonical address is never empty");
        check(brevora::trim_ascii_blanks(*link) == *link, "a canonical address has no blank ends");
        // A '&' in that prefix may start a character reference, which lets the address the reader
        // returns differ from the page's bytes, so containment is only demanded when there is
        // none.
        check(
            read.find('&') != std::string_view::npos || read.find(*link) != std::string_view::npos,
            "a canonical address without references is a part of the page");
    }

    brevora::cli::HopAnswer answer;
    answer.status = 200;
    answer.content_type = "text/html";
    answer.body = std::string(page);
    const std::string absolute = brevora::cli::canonical_address(answer, "http://a.test/p");
    // An empty string means no canonical address; any other answer must rest on a link the reader
    // itself found in the page.
    if (!absolute.empty()) {
        check(link.has_value(), "a canonical address comes from the page");
        check(absolute.starts_with("http://") || absolute.starts_with("https://"),
              "a canonical address is a web address");
        check(!brevora::holds_controls(absolute), "a canonical address holds no control");
    }
    return 0;
}
