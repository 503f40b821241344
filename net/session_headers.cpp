/*
 * Builds the request header block a session sends. The caller's lines come first, then each
 * missing default line, then optional name normalising, then removal of a keep-alive Connection
 * line, and a cookie line when none is present. session_request_headers sends calls that carry
 * caller lines or cookies to build_request_headers, and answers the rest from eight blocks built
 * once. status_text_of cuts a slice from a raw response head.
 */
#include "net/session_headers.h"

#include <array>

#include "net/header_value.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

struct DefaultLine {
    std::string_view probe;
    std::string_view line;
    bool post_only;
};

constexpr DefaultLine kDefaultLines[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
     false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n", false},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", true},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n", false},
};

HeaderText build_request_headers(const HeaderText& headers, bool post, const CookieText& cookies,
                                 bool add_default_headers, bool normalise_header_names) {
    // The caller's block gets a trailing CRLF, so the first default line appended starts on a line
    // of its own; an empty block stays empty.
    HeaderText text = headers.empty() ? HeaderText{} : headers + "\r\n";
    if (add_default_headers) {
        for (const DefaultLine& row : kDefaultLines) {
            if (row.post_only && !post) {
                continue;
            }
            // A default line is added only when its probe is not already in the text, so a line
            // the caller gave wins over the default.
            if (!contains(text, row.probe, true)) {
                text += row.line;
            }
        }
    }
    if (normalise_header_names) {
        text = normalise_header_block(text);
    }
    if (contains(text, "Connection") && header_value(text, "Connection") == "keep-alive") {
        text = replace_all(text, "Connection: keep-alive\r\n", "");
    }
    // A cookie text that already carries its own "Cookie:" name is appended as it is; otherwise
    // the name is put in front of it.
    if (!contains(text, "Cookie:", true) && !cookies.empty()) {
        text += contains(cookies, "Cookie:", true) ? "\r\n" + cookies + "\r\n"
                                                   : "\r\nCookie: " + cookies + "\r\n";
    }
    return text;
}

}  // namespace

HeaderText session_request_headers(const HeaderText& headers, int method, const CookieText& cookies,
                                   bool add_default_headers, bool normalise_header_names) {
    const bool post = method == 1;  // the only method the default lines tell apart
    if (!headers.empty() || !cookies.empty()) {
        return build_request_headers(headers, post, cookies, add_default_headers,
                                     normalise_header_names);
    }
    // Without lines or cookies of the caller's the text depends on the three switches
    // alone, and most requests send it: it is made once for each combination.
    static const std::array<HeaderText, 8> kBlocks = [] {
        std::array<HeaderText, 8> blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = build_request_headers({}, (i & 1U) != 0, {}, (i & 2U) != 0, (i & 4U) != 0);
        }
        return blocks;
    }();
    return kBlocks[(post ? 1U : 0U) | (add_default_headers ? 2U : 0U) |
                   (normalise_header_names ? 4U : 0U)];
}

Text status_text_of(std::string_view raw_headers) {
    constexpr Position kStatusStart = 10;  // just past "HTTP/1.1 "
    // The slice runs from the fixed start to the first CRLF at or after it; without such a CRLF
    // the result is empty.
    const Position end = search(raw_headers, "\r\n", kStatusStart);
    if (end == -1) {
        return {};
    }
    return Text(middle_part(raw_headers, kStatusStart, end - kStatusStart));
}

}  // namespace brevora
