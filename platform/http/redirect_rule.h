#pragma once

#include <string_view>

// Which answers lead elsewhere. Both HTTP clients let libcurl follow redirects, and the
// transfer has to know, when a head ends, whether libcurl will go on from it: the body of
// such an answer is never the result, its size limit does not apply, and a failure after
// it belongs to the next hop. Guessing from a list of codes would part ways with libcurl,
// so this rule is libcurl's own.
namespace brevora::curl {

// Whether libcurl, told to follow redirects, goes on from a final (non-1xx) answer with
// this status and head (status line first, each line ended by "\r\n"): every status from
// 300 to 399, 304 included, whose head holds a line named Location (ASCII case ignored,
// the colon right after the name) with a value that is not blank. A blank Location is
// passed over for the next one. Where the Location points plays no part: a target libcurl
// refuses to follow to still ends the exchange as a redirect that failed.
bool answer_redirects(long status, std::string_view head);

}  // namespace brevora::curl
