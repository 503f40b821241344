/*
 * Sets up and runs the check command: options, their validation, and a loop that reads each input,
 * judges whether it is a web address and what signals it shows, and writes one line per input. The
 * JSON line carries the address parts, flags, details, error and, with --fail-on, the failing
 * flags; the plain and TSV lines are the same input, tab and flags. An input with an error, or
 * showing any --fail-on flag, makes the exit status kExitSomeFailed, and unless --quiet its
 * message follows its line. --list-flags prints the signal table and reads no inputs.
 */
#include "cli/check_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cli/batch/input_lines.h"
#include "cli/chain/address_reading.h"
#include "cli/common_options.h"
#include "cli/option_rules.h"
#include "cli/option_values.h"
#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/output/standard_output.h"
#include "cli/signals/signal_json.h"
#include "text/control_escape.h"

namespace brevora::cli {
void add_check_options(CLI::App& command, CheckOptions& options) {
    command.add_flag("--tsv", options.tsv, "write input, tab, flags (as the plain output)");
    command.add_flag("--json", options.json,
                     "write JSON Lines: input, href, host, site, flags, details and error");
    command
        .add_option("--fail-on", options.fail_on,
                    "an input showing any of these flags is a failure (exit status 1): comma "
                    "separated names")
        ->option_text("FLAG,...");
    command.add_flag("-q,--quiet", options.quiet, "no per-input messages");
    command.add_flag("--list-flags", options.list_flags,
                     "print each flag's name, a tab and its meaning (--json: one object per "
                     "flag, name and meaning), and read no links");
    command.add_option("LINK", options.inputs, "links (none: one per line on standard input)")
        ->option_text("...");
}

// A malformed --fail-on list fails the options; when none is given, `failing` stays empty and no
// flag fails an input.
Result<void> check_check_options(const CLI::App& command, CheckOptions& options) {
    if (Result<void> rules = check_option_rules(command, std::span(&kOneOutputFormat, 1)); !rules) {
        return rules;
    }
    if (!options.fail_on.empty()) {
        Result<SignalSet> failing = fail_on_flags(options.fail_on);
        if (!failing) {
            return failing.failure();
        }
        options.failing = *failing;
    }
    return {};
}

std::string foreign_scheme(std::string_view input) {
    const std::size_t colon = input.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    std::string scheme;
    for (const char c : input.substr(0, colon)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter and later ones letters, digits, '+', '-' or '.';
        // anything else means the part before the colon is no scheme.
        if (!letter && (scheme.empty() || !other)) {
            return {};
        }
        // ASCII uppercase is lowered by adding 32, the distance between 'A' and 'a'.
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    const std::string_view after = input.substr(colon + 1);
    if (!after.starts_with("//")) {
        // Without "//" the input is read as a host: what follows the colon is its port
        // when it is digits up to the path, query or fragment.
        const std::size_t end = std::min(after.find_first_of("/?#"), after.size());
        // "example.com:8080/path" gives empty here; "localhost:" also gives empty, since an empty
        // port has no non-digit.
        if (after.substr(0, end).find_first_not_of("0123456789") == std::string_view::npos) {
            return {};
        }
    }
    return scheme == "http" || scheme == "https" ? std::string() : scheme;
}

std::string check_line(OutputFormat format, std::string_view input, std::string_view href,
                       const AddressSignals& signals, const std::optional<std::string>& error,
                       const std::optional<SignalSet>& flagged) {
    if (format == OutputFormat::json) {
        // An empty string is written as JSON null, not as "".
        const auto or_null = [](std::string_view text) {
            return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
        };
        nlohmann::ordered_json record = {
            {"input", input},
            {"href", or_null(href)},
            {"host", or_null(signals.host_ascii)},
            {"site", or_null(signals.site)},
            {"flags", flag_names(signals.flags)},
            {"details", address_details(signals)},
            {"error", error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr)},
        };
        if (flagged) {
            record["flagged"] = flag_names(*flagged);
        }
        // The replace handler substitutes invalid UTF-8 instead of throwing, and terminal controls
        // are then removed from the dumped line.
        return without_terminal_controls(
                   record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
               "\n";
    }
    std::string line = escape_controls(input);
    line.push_back('\t');
    line.append(signals.flags.joined());
    line.push_back('\n');
    return line;
}

std::string flag_list(OutputFormat format) {
    std::string text;
    for (const SignalInfo& info : kSignals) {
        if (format == OutputFormat::json) {
            const nlohmann::ordered_json flag = {{"name", info.name}, {"meaning", info.meaning}};
            text += flag.dump() + "\n";
        } else {
            text += std::string(info.name) + "\t" + std::string(info.meaning) + "\n";
        }
    }
    return text;
}

int run_check(const CheckOptions& options) {
    // --json wins over --tsv, which wins over the plain form.
    const OutputFormat format = options.json  ? OutputFormat::json
                                : options.tsv ? OutputFormat::tsv
                                              : OutputFormat::plain;
    if (options.list_flags) {
        write_output(flag_list(format));
        return finish_output(kExitAllResolved);
    }
    InputSource inputs =
        options.inputs.empty() ? InputSource(std::cin) : InputSource(options.inputs, std::cin);
    bool failed = false;
    while (std::optional<InputItem> item = inputs.next()) {
        std::optional<std::string> error;
        AddressSignals signals;
        std::optional<WebAddress> address;
        // Checks run in order: the reader's own error, then a foreign scheme, then the address;
        // signals are computed only for a readable address, so a failed input has no flags and
        // `hit` is empty.
        if (!item->error.empty()) {
            error = item->error;
        } else if (const std::string scheme = foreign_scheme(item->text); !scheme.empty()) {
            // What a request would refuse is no web address to judge: its "port" or "host"
            // would be words of another scheme.
            error = "refused scheme (" + scheme + ")";
        } else if (address = read_web_address(item->address); !address) {
            error = std::string(kInvalidAddress);
        } else {
            signals = address_signals(address, item->text.size(), nullptr);
        }
        const std::string_view href = address ? std::string_view(address->href) : "";
        const SignalSet hit = signals.flags.common(options.failing);
        const std::optional<SignalSet> flagged =
            options.failing.empty() ? std::nullopt : std::optional<SignalSet>(hit);
        // A failed write ends the loop; the exit status still reflects the inputs read so far.
        if (!write_output(check_line(format, item->text, href, signals, error, flagged))) {
            break;
        }
        std::string complaint;
        // An error takes precedence over flags, which a failed input does not have anyway.
        if (error) {
            complaint = *error;
        } else if (!hit.empty()) {
            complaint = "flagged " + hit.joined();
        }
        if (complaint.empty()) {
            continue;
        }
        failed = true;
        if (!options.quiet) {
            // The message follows the line it belongs to.
            if (!flush_output()) {
                break;
            }
            tell(escape_and_cut(item->text, kReasonTextBytes) + ": " + complaint);
        }
    }
    return finish_output(failed ? kExitSomeFailed : kExitAllResolved);
}

}  // namespace brevora::cli
