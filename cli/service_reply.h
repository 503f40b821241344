#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Readers of what a shortening service answered, untrusted text all of it. A reply counts
// only when the status is 2xx and the link, trimmed, is one http or https address. A
// reason quotes the reply's first line escaped and cut (text/control_escape.h).
namespace brevora::cli {

// The most of a JSON reply read: a short link's reply is a few hundred bytes.
inline constexpr std::size_t kServiceReplyBytes = 64 * 1024;
// Arrays and objects nested deeper than this end the reading of a reply.
inline constexpr std::size_t kMaxReplyDepth = 32;

struct ShortLinkReading {
    std::string link;                  // empty when the reply gives none
    std::optional<std::string> error;  // why, with the service's first line of text
    int status = 0;                    // the HTTP status of the reply; 0 when none came
};

// A plain-text reply: the whole text is the link.
ShortLinkReading read_plain_reply(int status, std::string_view text);

// The keyed service's JSON reply: the "url" member of the object ("\/" read as "/"), read
// from the first kServiceReplyBytes of the reply, at most kMaxReplyDepth levels deep.
ShortLinkReading read_keyed_reply(int status, std::string_view text);

// A link already cut out of a page (Sina); `page` supplies the reason when there is none.
ShortLinkReading read_cut_link(int status, std::string_view link, std::string_view page);

// Whether a text is exactly one absolute http or https address: no blanks inside, a host.
bool is_one_web_address(std::string_view text);

}  // namespace brevora::cli
