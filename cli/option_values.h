#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <optional>
#include <string>

// Checks of option values shared by the commands' option sets.
namespace brevora::cli {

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

// Whether the file holds at least one PEM certificate that parses; a file that cannot be
// read holds none.
bool holds_certificate(const std::string& pem_path);

// The first line of a small file, without its line break and surrounding blanks; nothing
// when the file cannot be read, or that line is empty or longer than 4 KiB.
std::optional<std::string> first_line_of_file(const std::string& path);

}  // namespace brevora::cli
