#include "cli/option_values.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/charset/ascii.h"
#include "platform/http/curl_transfer.h"
#include "text/control_escape.h"

namespace brevora::cli {
namespace {

// A value shown back in a usage error: a person typed it, but it may be long.
constexpr std::size_t kShownValueBytes = 40;
// A key file is one short line, never read whole however large the file.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

CLI::Validator whole_number(int low, int high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            const std::size_t first_digit = value.find_first_not_of('0');
            const std::string digits =
                first_digit == std::string::npos ? "0" : value.substr(first_digit);
            const bool decimal = !value.empty() && digits.size() <= 9 &&
                                 value.find_first_not_of("0123456789") == std::string::npos;
            const long number = decimal ? std::stol(digits) : 0;
            if (!decimal || number < low || number > high) {
                return cut_text(value, kShownValueBytes) + " is not a whole number from " + range;
            }
            value = digits;
            return {};
        },
        "whole number from " + range);
}

CLI::Validator decimal_number(double low, double high, const std::string& range) {
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            const std::size_t point = value.find('.');
            const bool decimal =
                !value.empty() && value != "." && value.size() <= 20 &&
                value.find_first_not_of("0123456789.") == std::string::npos &&
                (point == std::string::npos || value.find('.', point + 1) == std::string::npos);
            const double number = decimal ? std::strtod(value.c_str(), nullptr) : 0;
            if (!decimal || number < low || number > high) {
                return cut_text(value, kShownValueBytes) + " is not a number from " + range;
            }
            return {};
        },
        "number from " + range);
}

CLI::Option* add_seconds_option(CLI::App& command, const std::string& name,
                                std::chrono::milliseconds& value, const std::string& description,
                                int most) {
    return command
        .add_option_function<std::string>(
            name,
            [&value](const std::string& seconds) {
                // Checked before: digits and at most one point, within range.
                value = std::chrono::milliseconds(
                    std::llround(std::strtod(seconds.c_str(), nullptr) * 1000));
            },
            description)
        ->transform(decimal_number(0.001, most, "0.001 to " + std::to_string(most)))
        ->option_text("SECONDS");
}

Result<SignalSet> fail_on_flags(std::string_view value) {
    Result<SignalSet> flags = read_signal_list(value);
    if (!flags) {
        return Failure{std::string(kBadOptionValue), "--fail-on: " + flags.failure().words};
    }
    return flags;
}

bool holds_certificate(const std::string& pem_path) {
    return curl::holds_pem_certificate(pem_path);
}

Result<std::string> first_line_of_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text(kLongestLine + 1, '\0');
    if (!file.read(text.data(), static_cast<std::streamsize>(text.size())) && !file.eof()) {
        return Failure{std::string(kUnreadableFile), path + ": cannot be read"};
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t end = text.find('\n');
    const std::string_view line = trim_ascii_blanks(std::string_view(text).substr(0, end));
    if ((end == std::string::npos && text.size() > kLongestLine) || line.empty()) {
        return Failure{std::string(kBadOptionValue),
                       path + ": the first line is empty or longer than 4 KiB"};
    }
    return std::string(line);
}

}  // namespace brevora::cli
