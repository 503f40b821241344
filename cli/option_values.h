#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/signals/data_files.h"
#include "cli/signals/link_signals.h"

// Checks of option values shared by the commands' option sets.
namespace brevora::cli {

// The failure of a value an option does not take: an unknown name, an address of another
// scheme, a file that holds no key or certificate. A file the option names that cannot be
// read at all fails with kUnreadableFile (data_files.h).
inline constexpr std::string_view kBadOptionValue = "bad_option_value";

// A whole number from low to high, written in decimal: CLI11 alone reads "010" as octal
// and takes "0x10". Leading zeros are dropped before CLI11 converts the value.
CLI::Validator whole_number(int low, int high);
// A decimal number from low to high ("0.5", "12"), digits and at most one point, nothing
// else: no sign, exponent, hexadecimal, "inf" or "nan". `range` says the bounds to a person.
CLI::Validator decimal_number(double low, double high, const std::string& range);

// An option of SECONDS kept in milliseconds: a decimal_number from 0.001 to `most`, parts
// of a second allowed as curl takes them ("0.5"), rounded to the millisecond.
CLI::Option* add_seconds_option(CLI::App& command, const std::string& name,
                                std::chrono::milliseconds& value, const std::string& description,
                                int most);

// The flags a --fail-on value names; fails with kBadOptionValue, its words naming the option
// ("--fail-on: no such flag: 'x' (flags: ...)").
Result<SignalSet> fail_on_flags(std::string_view value);

// Whether the file holds at least one PEM certificate that parses; a file that cannot be
// read holds none.
bool holds_certificate(const std::string& pem_path);

// The first line of a small file, without its line break and surrounding blanks. Fails with
// kUnreadableFile when the file cannot be read, kBadOptionValue when that line is empty or
// longer than 4 KiB.
Result<std::string> first_line_of_file(const std::string& path);

}  // namespace brevora::cli
