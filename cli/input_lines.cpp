/*
 * Turns command-line arguments and the lines of a stream into InputItems, handed out one at a
 * time. read_input_line and extract_input_items build items from one line, and comparison_key
 * gives each item a normalised form of its address. InputSource queues those items in pending_ and
 * serves them through next(), walking the arguments in order and reading the stream where an
 * argument is "-" or when the source was built on a stream. next_line reads in bounded pieces, so
 * an overlong line is reported as kLineTooLong instead of being held in memory.
 */
#include "cli/input_lines.h"

#include <algorithm>
#include <limits>

#include "cli/ascii_text.h"
#include "platform/charset/ascii_case.h"
#include "text/link_extract.h"

namespace brevora::cli {
namespace {

// The UTF-8 byte order mark, removed only from the start of a stream's first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How much of a line too long to take is kept to name it in the output.
constexpr std::size_t kLongLineShown = 256;

// "scheme://" at the start, the scheme as RFC 3986 spells one: a letter, then letters,
// digits, "+", "-" or ".".
bool names_scheme(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto scheme_char = [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    const std::string_view scheme = text.substr(0, colon);
    return letter(scheme.front()) && std::all_of(scheme.begin(), scheme.end(), scheme_char);
}

bool is_only_standard_input(const std::string& argument) {
    return argument == "-";
}

}  // namespace

std::optional<InputItem> read_input_line(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    // E.g. "  # note" trims to "# note" and is skipped, while "a.com #x" is kept whole.
    if (text.empty() || text.front() == '#') {
        return std::nullopt;
    }
    InputItem item{std::string(text), std::string(text), {}, {}};
    if (!names_scheme(text)) {
        item.address.insert(0, "http://");
    }
    item.key = comparison_key(item.address);
    return item;
}

std::vector<InputItem> extract_input_items(std::string_view line) {
    std::vector<InputItem> items;
    for (const std::string_view link : extract_links(line)) {
        InputItem item;
        item.text = std::string(link);
        item.address = item.text;
        item.key = comparison_key(item.address);
        items.push_back(std::move(item));
    }
    return items;
}

std::string comparison_key(std::string_view address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string(address);
    }
    const std::string scheme = ascii_lowercase(address.substr(0, scheme_end));
    const std::string_view rest = address.substr(scheme_end + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    // rfind takes the last '@', so a user part that itself holds '@' stays whole in user.
    const std::size_t at = authority.rfind('@');
    const std::string_view user = at == std::string_view::npos ? "" : authority.substr(0, at + 1);
    const std::string_view host_port =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    // A bracketed IPv6 address holds colons of its own.
    std::size_t host_end = host_port.find(':');
    if (host_port.starts_with('[')) {
        const std::size_t bracket = host_port.find(']');
        // With an unclosed '[', host_end is npos, so all of host_port counts as host and no port
        // is read.
        host_end = bracket == std::string_view::npos ? bracket : bracket + 1;
    }
    std::string_view host = host_port.substr(0, std::min(host_end, host_port.size()));
    std::string_view port = host_port.substr(host.size());
    if (port.starts_with(':')) {
        port.remove_prefix(1);
    }
    std::string key = scheme + "://";
    key.append(user).append(ascii_lowercase(host));
    const bool default_port =
        port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (!default_port) {
        key.append(":").append(port);
    }
    key.append(rest.substr(authority_end));
    return key;
}

InputSource::InputSource(std::istream& lines, bool extract)
    : reading_stream_(true), lines_(&lines), extract_(extract) {}

InputSource::InputSource(std::vector<std::string> arguments, std::istream& standard_input,
                         bool extract)
    : arguments_(std::move(arguments)),
      from_arguments_(true),
      lines_(&standard_input),
      extract_(extract) {
    // The total is known only when no argument is "-", since counting the stream would mean
    // reading it. The count matches what take() queues: the links in each argument, or one item
    // for each argument that is neither blank nor a comment.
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

// Queued items come first, then the stream while it is being read, then the next argument. A "-"
// argument switches to the stream, and once the stream runs dry the arguments after it resume.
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
    // The second extra byte holds getline's terminating NUL, so up to kLongestLine + 1 characters
    // fit.
    buffer_.resize(kLongestLine + 2);
    for (;;) {
        std::istream& in = *lines_;
        in.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // ended_line means a line came whole, with or without a final break. filled means getline
        // stopped because the buffer ran out before any break.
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
        // A line of kLongestLine + 1 characters can be taken whole together with its break,
        // without filling the buffer, and is still too long.
        if (filled || line.size() > kLongestLine) {
            InputItem item;
            // The shown text is cut to kLongLineShown bytes and marked with "..."; the item
            // carries kLineTooLong and no address.
            item.text = std::string(trim_blanks(line.substr(0, kLongLineShown))) + "...";
            item.error = kLineTooLong;
            if (filled) {
                // clear() drops the failbit getline set on running out of room, so ignore() can
                // skip to the break and the next call starts on the next line.
                in.clear();
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            }
            return item;
        }
        // A line that yields no item (blank, a comment, or no link when extracting) sends the loop
        // on to the next line.
        take(line);
        if (auto item = pop()) {
            return item;
        }
    }
}

}  // namespace brevora::cli
