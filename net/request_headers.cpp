/*
 * Builds HTTP request header text made of "\r\n"-separated "Name: value" lines and hands it to an
 * automation object. add_default_request_headers appends default lines that the text does not
 * already mention. normalise_header_block drops lines without a ':' and capitalises each
 * hyphen-separated part of a name. apply_header_block cuts each line at its first ':' through
 * header_line_name and header_line_value and passes the pair to "SetRequestHeader".
 */
#include "net/request_headers.h"

#include <array>

#include "net/http_method.h"
#include "platform/automation/automation_object.h"
#include "text/text_primitives.h"

namespace brevora {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// One candidate default line. It is suppressed when probe occurs in the text, and line is appended
// as is, with its leading break. url_follows puts the url after the line, and post_only limits the
// line to POST requests.
struct DefaultHeader {
    std::string_view probe;
    std::string_view line;
    bool url_follows;
    bool post_only;
};

// In the order they are considered: each probe sees the lines added before it.
constexpr std::array<DefaultHeader, 5> kDefaultHeaders = {{
    {.probe = "Accept:", .line = "\r\nAccept: */*", .url_follows = false, .post_only = false},
    {.probe = "Referer:", .line = "\r\nReferer: ", .url_follows = true, .post_only = false},
    {.probe = "Accept-Language:",
     .line = "\r\nAccept-Language: zh-cn",
     .url_follows = false,
     .post_only = false},
    {.probe = "User-Agent:",
     .line = "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
     .url_follows = false,
     .post_only = false},
    {.probe = "Content-Type:",
     .line = "\r\nContent-Type: application/x-www-form-urlencoded",
     .url_follows = false,
     .post_only = true},
}};

// Only a-z change, so '-', digits and bytes at or above 0x80 pass through unchanged.
char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ':' (0x3A) and '-' (0x2D) are never GBK trail bytes, so a plain byte search suffices and
// the bytes upper-cased below always begin a character.
std::string_view before_colon(std::string_view line) {
    // With no ':' find gives npos and substr keeps the whole line, so header_line_name checks for
    // the colon first.
    return line.substr(0, line.find(':'));
}

}  // namespace

HeaderText add_default_request_headers(std::string_view headers, std::string_view url, int method) {
    HeaderText result(headers);
    // Example: for "Accept: text/html" with GET, Accept is skipped; Referer, Accept-Language and
    // User-Agent are appended; Content-Type is not considered at all.
    for (const DefaultHeader& header : kDefaultHeaders) {
        if (header.post_only && method != kHttpPost) {
            continue;
        }
        if (!contains(result, header.probe, true)) {
            result.append(header.line);
            if (header.url_follows) {
                // The url is appended raw, so an empty url leaves a Referer line with an empty
                // value.
                result.append(url);
            }
        }
    }
    return result;
}

HeaderText normalise_header_block(std::string_view headers) {
    HeaderText result;
    result.reserve(headers.size());
    for (std::string_view line : split(headers, kLineBreak)) {
        const std::size_t colon = line.find(':');
        // Empty lines fall out here too, because they hold no ':'.
        if (colon == std::string_view::npos) {
            continue;
        }
        // name_start is where this line begins in result, so the indexes below address the copied
        // name. The first byte is always capitalised; later bytes are capitalised only after a
        // '-'. Example: "content-type: x" becomes "Content-Type: x".
        const std::size_t name_start = result.size();
        result.append(line);
        for (std::size_t i = name_start; i < name_start + colon; ++i) {
            if (i == name_start || result[i - 1] == '-') {
                result[i] = upper_ascii(result[i]);
            }
        }
        result.append(kLineBreak);
    }
    // Every kept line was followed by a break, so only the last break is cut. With no kept line
    // the result stays empty and nothing is cut.
    if (!result.empty()) {
        result.resize(result.size() - kLineBreak.size());
    }
    return result;
}

Text header_line_name(std::string_view line) {
    if (line.find(':') == std::string_view::npos) {
        return {};
    }
    return Text(trim(before_colon(line)));
}

Text header_line_value(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    // Everything after the first ':' is the value, so "Host: a:80" gives the name "Host" and the
    // value "a:80".
    return Text(trim(line.substr(colon + 1)));
}

void apply_header_block(AutomationObject& object, std::string_view headers) {
    // A plain byte search, as split() uses: a stray lead byte before "\r\n" must not glue
    // two lines into one header value that carries a line break.
    if (headers.find(kLineBreak) == std::string_view::npos) {
        // The whole text counts as one line here. For an empty or colon-less text both parts are
        // empty, and the call is still made.
        object.call("SetRequestHeader", header_line_name(headers), header_line_value(headers));
        return;
    }
    for (std::string_view line : split(headers, kLineBreak)) {
        if (line.empty()) {
            continue;
        }
        const Text name = header_line_name(line);
        const Text value = header_line_value(line);
        // The comparison is exact after trimming, so "connection: Keep-Alive" is still passed on.
        if (name == "Connection" && value == "keep-alive") {
            continue;
        }
        object.call("SetRequestHeader", name, value);
    }
}

}  // namespace brevora
