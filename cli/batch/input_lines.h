#pragma once

#include <cstddef>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/web_address.h"

namespace brevora::cli {

// The longest input line taken, its line break not counted: a longer one is not held
// whole, only its start, and fails with kLineTooLong.
inline constexpr std::size_t kLongestLine = 64 * 1024;
inline constexpr std::string_view kLineTooLong = "line too long";

// One input as the commands take it.
struct InputItem {
    std::string text;     // the line, trimmed: what the output calls the input
    std::string address;  // what is read as the address: the text, with "http://" in
                          // front when it starts with no scheme ("x.test/p",
                          // "x.test:8080/p"; not "http:x.test", "mailto:a@b")
    std::string key;      // what repeated inputs are told by (see comparison_key)
    std::string error;    // when not empty, why the input cannot be worked on
    // The address as read_web_address read it to make the key: its chain starts from this
    // reading rather than reading the address again. Nothing when it is no address.
    std::optional<WebAddress> read = {};
};

// Reads one line of input: surrounding whitespace (spaces, tabs, CR, LF, vertical tab,
// form feed) is trimmed; an empty line or one starting with "#" gives nothing.
std::optional<InputItem> read_input_line(std::string_view line);

// The inputs in a line of free text (--extract): each http or https address in it
// (extract_links, text/link_extract.h), in order. Nothing is a comment here: a chat line
// may well start with "#".
std::vector<InputItem> extract_input_items(std::string_view line);

// The address as repeated inputs are compared, and as the store keeps it: its serialised
// form (read_web_address: scheme and host lower-cased, the scheme's default port dropped,
// dot segments removed, what needs it percent-encoded), or the text itself when it is no
// address. A path stays case-sensitive.
std::string comparison_key(std::string_view address);

// The inputs of a run, one at a time: the command-line arguments, where "-" stands for
// the lines of standard input, or with no arguments those lines alone. Lines are read as
// they are needed (never all at once); a byte order mark at the start of the stream is
// dropped. With `extract`, every argument and line is free text giving the addresses in
// it (extract_input_items); a line too long still gives one failed input.
class InputSource {
public:
    explicit InputSource(std::istream& lines, bool extract = false);
    explicit InputSource(std::vector<std::string> arguments,
                         std::istream& standard_input = std::cin, bool extract = false);

    // The next input to work on; nothing once the inputs are exhausted.
    std::optional<InputItem> next();
    // How many inputs there are, when known before reading them (arguments without "-").
    std::optional<std::size_t> total() const { return total_; }

private:
    std::optional<InputItem> next_line();
    // Queues the inputs a line or an argument gives.
    void take(std::string_view line);
    std::optional<InputItem> pop();

    std::vector<std::string> arguments_;
    std::size_t next_argument_ = 0;
    bool from_arguments_ = false;
    bool reading_stream_ = false;
    std::istream* lines_ = nullptr;
    bool at_stream_start_ = true;
    std::string buffer_;
    std::optional<std::size_t> total_;
    bool extract_ = false;
    std::deque<InputItem> pending_;  // from the last line taken, not yet handed out
};

}  // namespace brevora::cli
