#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::cli {

// One input as the commands take it.
struct InputItem {
    std::string text;     // the line, trimmed: what the output calls the input
    std::string address;  // what is requested: the text, with "http://" in front when it
                          // names no "scheme://"
};

// Reads one line of input: surrounding whitespace (spaces, tabs, CR, LF, vertical tab,
// form feed) is trimmed; an empty line or one starting with "#" gives nothing.
std::optional<InputItem> read_input_line(std::string_view line);

// The inputs of a run, one at a time: the command-line arguments, or with none, the lines
// of a stream read as they are needed (never all at once).
class InputSource {
public:
    explicit InputSource(std::vector<std::string> arguments);
    explicit InputSource(std::istream& lines);

    // The next input to work on; nothing once the inputs are exhausted.
    std::optional<InputItem> next();
    // How many inputs there are, when known before reading them (the arguments).
    std::optional<std::size_t> total() const { return total_; }

private:
    std::vector<std::string> arguments_;
    std::size_t next_argument_ = 0;
    std::istream* lines_ = nullptr;
    std::optional<std::size_t> total_;
};

}  // namespace brevora::cli
