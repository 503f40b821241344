#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/option_values.h"
#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/signals/link_signals.h"
#include "text/control_escape.h"

#ifndef BREVORA_VERSION
#error "BREVORA_VERSION comes from the brevora_identity target"
#endif

namespace brevora::cli {
namespace {

// What a --json record of resolve holds, shown below its options.
constexpr const char* kResolveJsonHelp =
    "A --json record is one line per input, for instance:\n"
    "  {\"input\":\"t.example/abc\",\"result\":\"https://example.org/x\",\"status\":200,\n"
    "   \"hops\":[{\"url\":\"http://t.example/abc\",\"method\":\"GET\",\"status\":302,\n"
    "            \"location\":\"https://example.org/x\",\"kind\":\"redirect\",\"attempts\":1},\n"
    "           {\"url\":\"https://example.org/x\",\"method\":\"GET\",\"status\":200,\n"
    "            \"location\":null,\"kind\":null,\"attempts\":1}],\n"
    "   \"last\":\"https://example.org/x\",\"canonical\":null,\"error\":null}\n"
    "result is null when there is none, and error then says why (else null); a status is\n"
    "null when no response came. A hop's location is the address its answer named (null\n"
    "when none), kind how: redirect, refresh, meta or script; method is that of its last\n"
    "request (GET or HEAD), attempts the requests made for it. last is the address of the\n"
    "last hop asked, kept with the hops so far when a chain fails; canonical is the address\n"
    "the final page names as canonical (else null).";

// A shorten record has the same members; only result and status speak of the service.
constexpr const char* kShortenJsonHelp =
    "A --json record is one line per input, for instance:\n"
    "  {\"input\":\"https://example.org/a/long/page\",\"result\":\"https://is.gd/AbCd\",\n"
    "   \"status\":200,\"hops\":[],\"last\":null,\"canonical\":null,\"error\":null}\n"
    "result is the short link, null when there is none, and error then says why (else\n"
    "null); status is that of the service's answer, null when none came.";

constexpr const char* kResolveExitStatusHelp =
    "Exit status: 0 every input gave a result, 1 at least one gave none or shows a --fail-on\n"
    "flag, 2 usage error, 3 standard output could not be written (a full disk), 4 the --store\n"
    "file could not be written, 5 the --store file is in use by another run (try again\n"
    "later).";

constexpr const char* kShortenExitStatusHelp =
    "Exit status: 0 every input gave a result, 1 at least one gave none, 2 usage error,\n"
    "3 standard output could not be written (a full disk).";

constexpr const char* kServicesExitStatusHelp =
    "Exit status: 0 the list was written, 2 usage error, 3 standard output could not be\n"
    "written.";

constexpr const char* kExitStatusHelp =
    "Exit status: 2 usage error; the other statuses are each command's (see its --help).";

constexpr const char* kCheckExitStatusHelp =
    "Exit status: 0 every input was read, 1 at least one is no address or shows a --fail-on\n"
    "flag, 2 usage error, 3 standard output could not be written (a full disk).";

// The signals, one a line: what `check` prints and `resolve --flags` adds. Facts, not a
// verdict: nothing is scored.
std::string signals_help() {
    std::string text =
        "Flags (facts about an address, not a verdict; resolve --flags adds the chain's):\n";
    for (const SignalInfo& info : kSignals) {
        std::string name(info.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 19), ' ');
        text += "  " + name + std::string(info.meaning) + "\n";
    }
    text +=
        "A --json record: {\"input\":\"http://xn--pple-43d.com/\",\"flags\":[\"confusable\",\n"
        "  "
        "\"idn\"],\"details\":{\"confusable\":[{\"label\":\"\u0430pple\",\"skeleton\":\"apple\"}],"
        "\n"
        "  "
        "\"idn\":{\"ascii\":\"xn--pple-43d.com\",\"unicode\":\"\u0430pple.com\"}},\"error\":null}"
        "\n";
    return text;
}

void add_common_options(CLI::App& command, CommonOptions& options) {
    command.add_flag("--tsv", options.tsv, "write input, tab, result");
    command.add_flag("--json", options.json,
                     "write JSON Lines: input, result, status, hops and error");
    // Placeholders a person reads instead of CLI11's types and ranges ("INT:INT in [1 - 1024]");
    // the checks still hold the values to their ranges.
    command.add_option("-j,--jobs", options.jobs, "requests in flight, 1 to 1024 (default 8)")
        ->transform(whole_number(1, 1024))
        ->option_text("N");
    add_seconds_option(command, "--timeout", options.timeout,
                       "bounds each request: 2 x SECONDS to resolve and connect, SECONDS "
                       "without a byte sent or received once connected, 4 x SECONDS in all; "
                       "0.001 to 86400 (default 15)",
                       86400);
    command
        .add_option("--proxy", options.proxy,
                    "send every request through this HTTP proxy: host:port, or "
                    "http://user:password@host:port (resolve: else http_proxy, https_proxy, "
                    "all_proxy, no_proxy as curl reads them)")
        ->option_text("PROXY");
    command.add_flag("-k,--insecure", options.insecure, "do not verify certificates");
    command.add_option("--cacert", options.ca_file, "also trust the CAs in this PEM file")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
    command.add_flag("-q,--quiet", options.quiet, "no progress and no per-input messages");
    command.add_flag("--extract", options.extract,
                     "inputs are free text (a post, a mail): every http or https address in "
                     "them is an input, trailing punctuation and enclosing brackets left out");
}

// Fails with kConflictingOptions (both formats) or kBadOptionValue (a --cacert file without
// a certificate).
Result<void> check_common_options(const CLI::App& command, const CommonOptions& options) {
    if (Result<void> rules = check_option_rules(command, std::span(&kOneOutputFormat, 1)); !rules) {
        return rules;
    }
    if (!options.ca_file.empty() && !holds_certificate(options.ca_file)) {
        return Failure{std::string(kBadOptionValue),
                       "--cacert: no PEM certificate in " + options.ca_file};
    }
    return {};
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

// CLI11 writes its messages as sentences over one or more lines ("The following argument
// was not expected: bogus"); a script's log wants the program's own style, one lower-case
// line.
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

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string after_colon(const std::string& text) {
    const std::size_t colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::string house_style(const CLI::ParseError& error, bool command_chosen) {
    const std::string text = one_line(error.what());
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::string extras = after_colon(text);
        if (!command_chosen) {
            return "unknown command: " + extras;
        }
        return (extras.starts_with('-') ? "unknown option: " : "unexpected argument: ") + extras;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "--timeout: 1 required INT missing", or "Expected exactly 1 arguments to
        // --timeout, got 0"
        const std::size_t to = text.find(" to ");
        const std::size_t got = text.find(", got");
        if (text.starts_with('-') && text.find(':') != std::string::npos) {
            return text.substr(0, text.find(':')) + " needs a value";
        }
        if (to != std::string::npos && got != std::string::npos && got > to) {
            return text.substr(to + 4, got - to - 4) + " needs a value";
        }
    }
    // "--cacert: File does not exist: x": the words after the option's name start lower-case.
    std::string styled = text;
    const std::size_t colon = styled.find(": ");
    if (colon != std::string::npos && colon + 2 < styled.size()) {
        styled[colon + 2] = lower(styled[colon + 2]);
    }
    if (!styled.empty()) {
        styled[0] = lower(styled[0]);
    }
    return styled;
}

// The command the words so far chose, as its help is asked for: "resolve", "store info";
// empty when none was.
std::string command_chosen(const CLI::App& app) {
    std::string name;
    for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
        at = at->get_subcommands().front();
        name += (name.empty() ? "" : " ") + at->get_name();
    }
    return name;
}

Invocation usage_error(Invocation invocation, std::string_view message) {
    invocation.exit_status = kExitUsage;
    // The arguments are shown back: whatever bytes they held reach the terminal escaped.
    invocation.usage_error = escape_controls(message);
    return invocation;
}

}  // namespace

std::string help_hint(std::string_view command) {
    std::string hint = "see '" + std::string(kProgramName) + " ";
    if (!command.empty()) {
        hint.append(command).append(" ");
    }
    return hint + "--help'";
}

Invocation parse_command_line(int argc, const char* const* argv) {
    Invocation invocation;
    CLI::App app(
        "Resolve short links (whole redirect chains too) and shorten long addresses, in "
        "batches.\nRun 'brevora-cli COMMAND --help' for the options of a command.",
        std::string(kProgramName));
    app.set_version_flag("--version", std::string(kProgramName) + " " + BREVORA_VERSION);
    app.require_subcommand(1, 1);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.footer(kExitStatusHelp);

    CLI::App* resolve =
        app.add_subcommand("resolve", "print the address each short link redirects to")
            ->group("Commands");
    add_common_options(*resolve, invocation.common);
    add_resolve_options(*resolve, invocation.resolve);
    resolve->footer(std::string(kResolveJsonHelp) +
                    "\nWith --flags each hop and the record also hold flags and details (see "
                    "'brevora-cli check --help');\nwith --shorteners-only the record's stopped "
                    "is {\"at\":ADDRESS,\"reason\":\"not a known shortener\"}\nwhen the chain "
                    "was stopped before an address, else null. With --clean a record with a\n"
                    "result also holds cleaned: from (the result before), removed, unwrapped and\n"
                    "tracker (see the manual page).\n"
                    "With --fail-on the record's flagged lists the flags that failed it ([] when "
                    "none).\nA final page of 400 or more counts as a result unless --fail.\n\n" +
                    "Options that need or exclude others:\n" +
                    rule_notes(std::span(&kOneOutputFormat, 1)) + rule_notes(kResolveRules) +
                    rule_notes(kStoreRules) + "\n" + kResolveExitStatusHelp);
    resolve
        ->add_option("LINK", invocation.common.inputs,
                     "short links (none: one per line on standard input)")
        ->option_text("...");

    CLI::App* shorten = app.add_subcommand("shorten", "print a short link for each long address")
                            ->group("Commands");
    add_common_options(*shorten, invocation.common);
    add_shorten_options(*shorten, invocation.shorten);
    shorten->footer(std::string(kShortenJsonHelp) + "\n\nOptions that need or exclude others:\n" +
                    rule_notes(std::span(&kOneOutputFormat, 1)) + rule_notes(kShortenRules) + "\n" +
                    kShortenExitStatusHelp);
    shorten
        ->add_option("ADDRESS", invocation.common.inputs,
                     "long addresses (none: one per line on standard input)")
        ->option_text("...");

    CLI::App* check =
        app.add_subcommand("check", "print the signals each link shows, requesting nothing")
            ->group("Commands");
    add_check_options(*check, invocation.check);
    check->footer(signals_help() +
                  "With --fail-on a record also holds flagged: the flags that failed it ([] "
                  "when none).\n\nOptions that need or exclude others:\n" +
                  rule_notes(std::span(&kOneOutputFormat, 1)) + "\n" + kCheckExitStatusHelp);

    CLI::App* services =
        app.add_subcommand("services", "list the shortening services and their endpoints")
            ->group("Commands");
    services->footer(kServicesExitStatusHelp);

    CLI::App* store =
        app.add_subcommand("store", "inspect a --store file without writing it")->group("Commands");
    store->require_subcommand(1, 1);
    CLI::App* store_info = store->add_subcommand(
        "info", "print a store's schema, records by kind, exchanges, oldest and newest, size");
    add_store_info_options(*store_info, invocation.store_info);
    store_info->footer(
        "Exit status: 0 the store was read, 2 usage error or a file that is no store this\n"
        "brevora-cli reads, 3 standard output could not be written (a full disk).");

    std::string help_of;
    CLI::App* help =
        app.add_subcommand("help", "print the help of the program, or of COMMAND (as --help)")
            ->group("Commands");
    help->add_option("COMMAND", help_of, "resolve, shorten, check, services, store or help");
    help->footer("Exit status: 0 the help was written, 2 usage error.");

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
    } catch (const CLI::RequiredError&) {
        // CLI11 finds the command missing before it finds a word it does not know.
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == "store") {
                const bool info = i + 1 < argc && std::string_view(argv[i + 1]) == "info";
                invocation.help_command = info ? "store info" : "store";
                return usage_error(std::move(invocation), info ? "store info needs a FILE"
                                                               : "store needs a command: info");
            }
        }
        // Else the first argument is that word.
        if (argc > 1) {
            const std::string first = argv[1];
            return usage_error(
                std::move(invocation),
                (first.starts_with('-') ? "unknown option: " : "unknown command: ") + first);
        }
        return usage_error(std::move(invocation),
                           "a command is needed: resolve, shorten, check or services");
    } catch (const CLI::ParseError& error) {
        invocation.help_command = command_chosen(app);
        // Worded before the invocation is moved: arguments have no order of evaluation.
        const std::string message = house_style(error, !invocation.help_command.empty());
        return usage_error(std::move(invocation), message);
    }

    invocation.help_command = command_chosen(app);
    for (CLI::App* used : app.get_subcommands()) {
        if (used == resolve) {
            invocation.command = Command::resolve;
            invocation.common.format = chosen_format(invocation.common);
        } else if (used == check) {
            invocation.command = Command::check;
        } else if (used == shorten) {
            invocation.command = Command::shorten;
            invocation.common.format = chosen_format(invocation.common);
        } else if (used == store) {
            invocation.command = Command::store_info;
        } else if (used == services) {
            invocation.command = Command::services;
        }
    }
    if (app.got_subcommand(help)) {
        // The help of the program itself, not of the command chosen (help).
        const CLI::App* of = &app;
        for (const CLI::App* command : {resolve, shorten, check, services, store, help}) {
            of = help_of.empty() || command->get_name() != help_of ? of : command;
        }
        if (!help_of.empty() && of == &app) {
            invocation.help_command.clear();
            return usage_error(std::move(invocation), "unknown command: " + help_of);
        }
        invocation.exit_status = kExitAllResolved;
        invocation.output = of == &app ? app.get_formatter()->make_help(&app, app.get_name(),
                                                                        CLI::AppFormatMode::Normal)
                                       : of->help(app.get_name());
        return invocation;
    }
    if (invocation.command == Command::none) {
        return usage_error(std::move(invocation),
                           "a command is needed: resolve, shorten, check or services");
    }
    if (invocation.command == Command::services || invocation.command == Command::store_info) {
        return invocation;
    }
    if (invocation.command == Command::check) {
        if (Result<void> checked = check_check_options(*check, invocation.check); !checked) {
            return usage_error(std::move(invocation), checked.failure().words);
        }
        return invocation;
    }
    if (Result<void> checked = check_common_options(
            invocation.command == Command::resolve ? *resolve : *shorten, invocation.common);
        !checked) {
        return usage_error(std::move(invocation), checked.failure().words);
    }
    const Result<void> checked = invocation.command == Command::resolve
                                     ? check_resolve_options(*resolve, invocation.resolve)
                                     : check_shorten_options(*shorten, invocation.shorten);
    if (!checked) {
        return usage_error(std::move(invocation), checked.failure().words);
    }
    invocation.common.proxy = proxy_host_port(invocation.common.proxy);
    return invocation;
}

}  // namespace brevora::cli
