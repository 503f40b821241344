#include "cli/batch/input_lines.h"

#include <algorithm>
#include <limits>

#include "platform/charset/ascii.h"
#include "text/link_extract.h"
#include "text/web_address.h"

namespace brevora::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How much of a line too long to take is kept to name it in the output.
constexpr std::size_t kLongLineShown = 256;

// A scheme at the start, spelt as RFC 3986 spells one (a letter, then letters, digits, "+",
// "-" or "."), then ":" and what cannot be a port: "ftp://x", "http:x.test",
// "javascript:x", but not "x.test:8080/p" or "localhost:80", which are hosts with a port.
bool names_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto scheme_char = [&](char c) {
        return letter(c) || digit(c) || c == '+' || c == '-' || c == '.';
    };
    const std::string_view scheme = text.substr(0, colon);
    if (!letter(scheme.front()) || !std::all_of(scheme.begin(), scheme.end(), scheme_char)) {
        return false;
    }
    if (starts_with_ignoring_ascii_case(scheme, "http")) {
        return true;  // "http:" and "https:" as browsers read them; "http2:..." too
    }
    const std::string_view after = text.substr(colon + 1);
    const std::string_view port = after.substr(0, after.find_first_of("/?#"));
    return after.starts_with("//") || !std::all_of(port.begin(), port.end(), digit);
}

bool is_only_standard_input(const std::string& argument) {
    return argument == "-";
}

// The item's address read once, for its key and for its chain.
void read_key(InputItem& item) {
    item.read = read_web_address(item.address);
    item.key = item.read ? item.read->href : item.address;
}

}  // namespace

std::optional<InputItem> read_input_line(std::string_view line) {
    const std::string_view text = trim_ascii_blanks(line);
    if (text.empty() || text.front() == '#') {
        return std::nullopt;
    }
    InputItem item{.text = std::string(text), .address = std::string(text), .key = {}, .error = {}};
    if (!names_scheme(text)) {
        item.address.insert(0, "http://");
    }
    read_key(item);
    return item;
}

std::vector<InputItem> extract_input_items(std::string_view line) {
    std::vector<InputItem> items;
    for (const std::string_view link : extract_links(line)) {
        InputItem item;
        item.text = std::string(link);
        item.address = item.text;
        read_key(item);
        items.push_back(std::move(item));
    }
    return items;
}

std::string comparison_key(std::string_view address) {
    std::optional<WebAddress> read = read_web_address(address);
    return read ? std::move(read->href) : std::string(address);
}

InputSource::InputSource(std::istream& lines, bool extract)
    : reading_stream_(true), lines_(&lines), extract_(extract) {}

InputSource::InputSource(std::vector<std::string> arguments, std::istream& standard_input,
                         bool extract)
    : arguments_(std::move(arguments)),
      from_arguments_(true),
      lines_(&standard_input),
      extract_(extract) {
    if (std::none_of(arguments_.begin(), arguments_.end(), is_only_standard_input)) {
        std::size_t total = 0;
        for (const std::string& argument : arguments_) {
            total += extract_ ? extract_links(argument).size()
                              : static_cast<std::size_t>(read_input_line(argument).has_value());
        }
        total_ = total;
    }
}

void InputSource::take(std::string_view line) {
    if (extract_) {
        for (InputItem& item : extract_input_items(line)) {
            pending_.push_back(std::move(item));
        }
    } else if (auto item = read_input_line(line)) {
        pending_.push_back(std::move(*item));
    }
}

std::optional<InputItem> InputSource::pop() {
    if (pending_.empty()) {
        return std::nullopt;
    }
    InputItem item = std::move(pending_.front());
    pending_.pop_front();
    return item;
}

std::optional<InputItem> InputSource::next() {
    for (;;) {
        if (auto item = pop()) {
            return item;
        }
        if (reading_stream_) {
            if (auto item = next_line()) {
                return item;
            }
            reading_stream_ = false;
        }
        if (!from_arguments_ || next_argument_ >= arguments_.size()) {
            return std::nullopt;
        }
        const std::string& argument = arguments_[next_argument_++];
        if (is_only_standard_input(argument)) {
            reading_stream_ = true;
        } else {
            take(argument);
        }
    }
}

// Reads into a buffer of the longest line and one byte more: a line that fills it is too
// long, and the rest of it is skipped unread into memory.
std::optional<InputItem> InputSource::next_line() {
    buffer_.resize(kLongestLine + 2);
    for (;;) {
        std::istream& in = *lines_;
        in.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        const bool ended_line = !in.fail() || (in.eof() && got > 0);
        const bool filled = in.fail() && !in.eof() && got == buffer_.size() - 1;
        if (!ended_line && !filled) {
            return std::nullopt;  // the end of the stream, or it failed
        }
        // gcount counts the line break getline took; the line is what precedes it.
        std::string_view line(buffer_.data(), filled || in.eof() ? got : got - 1);
        if (at_stream_start_) {
            at_stream_start_ = false;
            if (line.starts_with(kByteOrderMark)) {
                line.remove_prefix(kByteOrderMark.size());
            }
        }
        if (filled || line.size() > kLongestLine) {
            InputItem item;
            item.text = std::string(trim_ascii_blanks(line.substr(0, kLongLineShown))) + "...";
            item.error = kLineTooLong;
            if (filled) {
                in.clear();
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            }
            return item;
        }
        take(line);
        if (auto item = pop()) {
            return item;
        }
    }
}

}  // namespace brevora::cli
