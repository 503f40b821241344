#include "cli/options.h"

#include <CLI/CLI.hpp>

#include "cli/exit_status.h"
#include "cli/messages.h"

#ifndef BREVORA_VERSION
#define BREVORA_VERSION "0"
#endif

namespace brevora::cli {
namespace {

void add_common_options(CLI::App& command, CommonOptions& options) {
    command.add_flag("--tsv", options.tsv, "write input, tab, result");
    command.add_flag("--json", options.json, "write JSON Lines with the hops and the error");
    // Placeholders a person reads instead of CLI11's types and ranges ("INT:INT in [1 - 1024]");
    // the ranges still check the values.
    command.add_option("-j,--jobs", options.jobs, "requests in flight, 1 to 1024 (default 8)")
        ->check(CLI::Range(1, 1024))
        ->option_text("N");
    command
        .add_option("--timeout", options.timeout_seconds,
                    "longest wait in each phase of a request (default 15)")
        ->check(CLI::Range(1, 86400))
        ->option_text("SECONDS");
    command.add_option("--proxy", options.proxy, "send every request through this HTTP proxy")
        ->option_text("HOST:PORT");
    command.add_flag("-k,--insecure", options.insecure, "do not verify certificates");
    command.add_option("--cacert", options.ca_file, "also trust the CAs in this PEM file")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
    command.add_flag("-q,--quiet", options.quiet, "no progress and no per-input messages");
}

OutputFormat chosen_format(const CommonOptions& options) {
    if (options.json) {
        return OutputFormat::json;
    }
    return options.tsv ? OutputFormat::tsv : OutputFormat::plain;
}

// A proxy written as a URL is taken by its host and port, the form the clients use.
std::string proxy_host_port(std::string proxy) {
    constexpr std::string_view kHttp = "http://";
    if (proxy.starts_with(kHttp)) {
        proxy.erase(0, kHttp.size());
    }
    while (proxy.ends_with('/')) {
        proxy.pop_back();
    }
    return proxy;
}

// CLI11 explains a bad value over several words; one line is what a script's log wants.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string usage_text() {
    return "usage: brevora-cli resolve [options] [LINK...]\n"
           "       brevora-cli shorten [options] [ADDRESS...]\n"
           "       brevora-cli services\n"
           "       brevora-cli --help | --version\n";
}

Invocation parse_command_line(int argc, const char* const* argv) {
    Invocation invocation;
    CLI::App app(
        "Resolve short links (whole redirect chains too) and shorten long addresses, in "
        "batches.\nRun 'brevora-cli COMMAND --help' for the options of a command.",
        std::string(kProgramName));
    app.set_version_flag("--version", std::string(kProgramName) + " " + BREVORA_VERSION);
    app.require_subcommand(0, 1);
    // Set before the commands are added: they inherit it.
    app.footer(
        "Exit status: 0 every input gave a result, 1 at least one gave none, 2 usage error,\n"
        "3 standard output could not be written (a full disk).");

    CLI::App* resolve =
        app.add_subcommand("resolve", "print the address each short link redirects to");
    add_common_options(*resolve, invocation.common);
    add_resolve_options(*resolve, invocation.resolve);
    resolve
        ->add_option("LINK", invocation.common.inputs,
                     "short links (none: one per line on standard input)")
        ->option_text("...");

    CLI::App* shorten = app.add_subcommand("shorten", "print a short link for each long address");
    add_common_options(*shorten, invocation.common);
    add_shorten_options(*shorten, invocation.shorten);
    shorten
        ->add_option("ADDRESS", invocation.common.inputs,
                     "long addresses (none: one per line on standard input)")
        ->option_text("...");

    app.add_subcommand("services", "list the shortening services and their endpoints");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        invocation.exit_status = kExitAllResolved;
        invocation.output = app.help();
        return invocation;
    } catch (const CLI::CallForAllHelp&) {
        invocation.exit_status = kExitAllResolved;
        invocation.output = app.help("", CLI::AppFormatMode::All);
        return invocation;
    } catch (const CLI::CallForVersion& version) {
        invocation.exit_status = kExitAllResolved;
        invocation.output = std::string(version.what()) + "\n";
        return invocation;
    } catch (const CLI::ParseError& error) {
        invocation.exit_status = kExitUsage;
        invocation.usage_error = one_line(error.what());
        return invocation;
    }

    for (CLI::App* used : app.get_subcommands()) {
        if (used == resolve) {
            invocation.command = Command::resolve;
            invocation.common.format = chosen_format(invocation.common);
        } else if (used == shorten) {
            invocation.command = Command::shorten;
            invocation.common.format = chosen_format(invocation.common);
        } else {
            invocation.command = Command::services;
        }
    }
    if (invocation.command == Command::none) {
        invocation.exit_status = kExitUsage;
        invocation.usage_error = "a command is needed: resolve, shorten or services";
        return invocation;
    }
    invocation.common.proxy = proxy_host_port(invocation.common.proxy);
    if (invocation.command == Command::shorten) {
        if (auto error = check_shorten_options(invocation.shorten)) {
            invocation.exit_status = kExitUsage;
            invocation.usage_error = *error;
        }
    }
    return invocation;
}

}  // namespace brevora::cli
