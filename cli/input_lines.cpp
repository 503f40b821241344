#include "cli/input_lines.h"

#include <algorithm>

#include "cli/ascii_text.h"

namespace brevora::cli {
namespace {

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

}  // namespace

std::optional<InputItem> read_input_line(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    if (text.empty() || text.front() == '#') {
        return std::nullopt;
    }
    InputItem item{std::string(text), std::string(text)};
    if (!names_scheme(text)) {
        item.address.insert(0, "http://");
    }
    return item;
}

InputSource::InputSource(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
    total_ = static_cast<std::size_t>(std::count_if(
        arguments_.begin(), arguments_.end(),
        [](const std::string& argument) { return read_input_line(argument).has_value(); }));
}

InputSource::InputSource(std::istream& lines) : lines_(&lines) {}

std::optional<InputItem> InputSource::next() {
    if (lines_ == nullptr) {
        while (next_argument_ < arguments_.size()) {
            if (auto item = read_input_line(arguments_[next_argument_++])) {
                return item;
            }
        }
        return std::nullopt;
    }
    std::string line;
    while (std::getline(*lines_, line)) {
        if (auto item = read_input_line(line)) {
            return item;
        }
    }
    return std::nullopt;
}

}  // namespace brevora::cli
