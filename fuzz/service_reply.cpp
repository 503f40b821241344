// The readers of what a shortening service answers. Input: a flags byte (bits 0-1: plain,
// keyed JSON, or a link cut out of a page), a status byte (its value + 100), then
// "link\0reply" for a cut link, else the reply.
#include <string>

#include "cli/service_reply.h"
#include "fuzz/fuzz_input.h"
#include "text/control_escape.h"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brevora::fuzz::FuzzInput input(data, size);
    const int kind = input.byte() & 3;
    const int status = input.byte() + 100;
    const std::string_view link = kind == 2 ? input.field() : std::string_view();
    const std::string_view reply = input.rest();
    const brevora::Result<std::string> reading =
        kind == 2   ? brevora::cli::read_cut_link(status, link, reply)
        : kind == 1 ? brevora::cli::read_keyed_reply(status, reply)
                    : brevora::cli::read_plain_reply(status, reply);
    if (kind == 0 && reading) {
        check(reply.find(*reading) != std::string_view::npos,
              "a plain reply's link is a part of the reply");
    }
    if (reading) {
        check(!reading->empty(), "a link is never empty");
        check(status >= 200 && status < 300, "only a 2xx reply gives a link");
        check(brevora::cli::is_one_web_address(*reading), "a link is one web address");
    } else {
        const std::string& reason = reading.failure().words;
        check(!reading.failure().code.empty(), "a reason has its code");
        check(!reason.empty(), "a reason is never empty");
        check(reason.find('\n') == std::string::npos, "a reason is one line");
        // A reason goes to a terminal as it is: it quotes the reply escaped.
        check(brevora::escape_controls(reason) == reason,
              "no control character nor invalid UTF-8 reaches a reason");
        check(reason.size() <= 64 + brevora::kReasonTextBytes, "a reason is cut short");
    }
    return 0;
}
