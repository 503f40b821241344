// The readers of the redirects a page makes without a 3xx: the Refresh header value and
// the meta refresh element of an HTML page, both straight from the server. Input: a flags
// byte (bit 0: read the rest as a Refresh value, else as a page), then the text.
#include <string>

#include "cli/chain/chain_follower.h"
#include "fuzz/fuzz_input.h"
#include "text/html/meta_refresh.h"

using brevora::fuzz::check;

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

void check_target(const std::optional<std::string>& target) {
    if (target) {
        check(!target->empty(), "a target is never empty");
        check(!blank(target->back()), "a target has no blank at its end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const bool header = (input.byte() & 1) != 0;
    const std::string_view text = input.rest();
    if (header) {
        const auto target = brevora::refresh_target(text);
        check_target(target);
        if (target) {
            check(text.find(*target) != std::string_view::npos,
                  "a Refresh target is a part of the value");
        }
        return 0;
    }
    check_target(brevora::meta_refresh_target(text));
    brevora::cli::HopAnswer answer;
    answer.status = 200;
    answer.body = std::string(text);
    const auto hop = brevora::cli::hop_target(answer);
    // Without a Content-Type only a page that starts like markup is read as HTML.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') {
        const auto meta = brevora::meta_refresh_target(text);
        check(meta ? hop && hop->kind == "meta" && hop->address == *meta
                   : !hop || hop->kind == "script",
              "a 2xx page without a Content-Type starting with markup hops by its meta refresh, "
              "else at most by script");
    } else {
        check(!hop, "a 2xx page without a Content-Type nor markup at its start makes no hop");
    }
    return 0;
}
