#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_command.h"
#include "cli/common_options.h"
#include "cli/resolve_command.h"
#include "cli/shorten_command.h"
#include "cli/store_command.h"

namespace brevora::cli {

enum class Command { resolve, shorten, services, check, store_info, none };

// What the command line asks for, or why it cannot be run.
struct Invocation {
    Command command = Command::none;
    CommonOptions common;
    ResolveOptions resolve;
    ShortenOptions shorten;
    CheckOptions check;
    StoreInfoOptions store_info;
    // Set when the run ends here: the text for standard output (--help, --version, help)
    // with status 0, or a usage error's message (for standard error) with kExitUsage.
    std::optional<int> exit_status;
    std::string output;
    std::string usage_error;
    // The command whose help a usage error points to ("resolve"); empty: the program's.
    std::string help_command;
};

Invocation parse_command_line(int argc, const char* const* argv);

// The line after a usage error's message, as git's: "see 'brevora-cli resolve --help'".
std::string help_hint(std::string_view command);

}  // namespace brevora::cli
