#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

// Readers of what a shortening service answered, untrusted text all of it. A reply counts
// only when the status is 2xx and the link, trimmed, is one http or https address. A
// reason quotes the reply's first line escaped and cut (text/control_escape.h).
namespace brevora::cli {

// The most of a JSON reply read: a short link's reply is a few hundred bytes.
inline constexpr std::size_t kServiceReplyBytes = 64 * 1024;
// Arrays and objects nested deeper than this end the reading of a reply.
inline constexpr std::size_t kMaxReplyDepth = 32;

// Why a reply gives no link (Failure::code); the words quote the reply.
inline constexpr std::string_view kUnsuccessfulStatus = "unsuccessful_status";  // no 2xx
inline constexpr std::string_view kEmptyReply = "empty_reply";          // a 2xx with no text
inline constexpr std::string_view kNoLinkInReply = "no_link_in_reply";  // other text
inline constexpr std::string_view kNoLinkInPage = "no_link_in_page";    // Sina's 2xx page
inline constexpr std::string_view kReplyTooLong = "reply_too_long";     // longer than the part read

// What asking a service came to: the short link, or why there is none (a reply's refusal
// or the exchange's failure); and the HTTP status of the reply, 0 when none came, which
// the output shows either way.
struct ShortLinkReading {
    Result<std::string> link;
    int status = 0;
};

// A plain-text reply: the whole text is the link.
Result<std::string> read_plain_reply(int status, std::string_view text);

// The keyed service's JSON reply: the "url" member of the object ("\/" read as "/"), read
// from the first kServiceReplyBytes of the reply, at most kMaxReplyDepth levels deep.
Result<std::string> read_keyed_reply(int status, std::string_view text);

// A link already cut out of a page (Sina); `page` supplies the reason when there is none.
Result<std::string> read_cut_link(int status, std::string_view link, std::string_view page);

// Whether a text is exactly one absolute http or https address: no blanks inside, a host.
bool is_one_web_address(std::string_view text);

}  // namespace brevora::cli
