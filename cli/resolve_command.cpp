/*
 * Sets up, checks and runs the resolve command. add_resolve_options binds each command-line option
 * to a field of ResolveOptions on a CLI11 App. After parsing, check_resolve_options turns
 * --fail-on into a signal set, applies the option combination rules and checks the -A and -H
 * texts, returning the first failure found. run_resolve then builds a ResolveRun and hands every
 * input to run_over_inputs. check_resolve_options must run first, because only it fills
 * options.failing.
 */
#include "cli/resolve_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/batch_command.h"
#include "cli/header_argument.h"
#include "cli/option_values.h"
#include "cli/output/messages.h"
#include "cli/resolve_run.h"
#include "cli/signals/link_signals.h"
#include "cli/store/record_store.h"

namespace brevora::cli {

// Every option writes straight into `options`, which the callbacks capture by reference, so it
// must outlive parsing.
void add_resolve_options(CLI::App& command, ResolveOptions& options) {
    command.add_flag("-L,--follow", options.follow,
                     "follow the whole chain of redirects; the final page is the result, "
                     "whatever its status, unless --fail");
    command
        .add_option("--max-hops", options.max_hops,
                    "with -L, hops followed at most, 1 to 1000 (default 20)")
        ->transform(whole_number(1, 1000))
        ->option_text("N");
    command.add_flag("--raw", options.raw, "without -L, print the Location as the header gives it");
    add_seconds_option(command, "--max-time", options.max_time,
                       "the whole of one input, every hop included, 0.001 to 86400 (default 60)",
                       86400);
    command.add_flag("--fail", options.fail,
                     "a final page with status 400 or more is a failure, not a result");
    // The callback sets the optional even for an empty text, so an explicit -A '' is told apart
    // from leaving -A out.
    command
        .add_option_function<std::string>(
            "-A,--user-agent", [&options](const std::string& text) { options.user_agent = text; },
            "send this User-Agent with every hop (empty: none)")
        ->option_text("TEXT");
    command
        .add_option("-H,--header", options.headers,
                    "send this line with every hop, after the default ones, replacing a default "
                    "of that name; 'Name:' alone removes it; repeatable. Authorization, Cookie "
                    "and Proxy-Authorization lines go only to the input's own scheme, host and "
                    "port")
        ->allow_extra_args(false)
        ->option_text("'NAME: VALUE'");
    command.add_flag("--location-trusted", options.location_trusted,
                     "send the -H lines named Authorization, Cookie or Proxy-Authorization to "
                     "every host of the chain, not only to the input's own");
    // As with -A, an explicit empty list is stored and kept apart from the option being absent.
    command
        .add_option_function<std::string>(
            "--noproxy", [&options](const std::string& hosts) { options.no_proxy = hosts; },
            "reach these hosts directly, whatever the proxy: comma separated, '*' for all (in "
            "place of no_proxy)")
        ->option_text("HOSTS");
    command.add_flag("--chain", options.chain,
                     "with -L, write every address of the chain on the input's line, tab "
                     "separated: the input first, the result last (empty when none)");
    command.add_flag("--flags", options.flags,
                     "write the signals of every hop and the result (see 'brevora-cli check "
                     "--help'): after a plain result in brackets, a last TSV field, flags in "
                     "JSON");
    command
        .add_option("--fail-on", options.fail_on,
                    "an input whose chain shows any of these flags is a failure: comma "
                    "separated names")
        ->option_text("FLAG,...");
    command
        .add_option("--shorteners", options.shorteners_file,
                    "the known shortener hosts, one a line, in place of the installed list")
        ->option_text("FILE");
    command.add_flag("--shorteners-only", options.shorteners_only,
                     "with -L, follow hops only while the address is on a known shortener "
                     "host: the first address on another host is the result, never requested");
    command.add_flag("--status", options.status,
                     "write the final HTTP status as one more field (empty when no response "
                     "came): result, status; with --tsv input, result, status; with --chain "
                     "after the result");
    command.add_flag("--no-script", options.no_script,
                     "with -L, a page relocating by script (location.href = '...') is the end "
                     "of the chain, not a hop");
    command.add_flag("--canonical", options.canonical,
                     "with -L, the result is the address the final page names as its own "
                     "(<link rel=\"canonical\"> or og:url), where it names one");
    command.add_flag("-I,--head", options.head,
                     "ask each hop with HEAD; a 405 or 501 answer is asked again with GET");
    command
        .add_option("--retries", options.retries,
                    "asks again after a 429 or 503 with Retry-After (waiting as it says; "
                    "asked for more than 60 s, the input fails) or a reset or timed-out connect "
                    "(after 0.5 s, then 1 s ...), 0 to 100 times a hop (default 2; 0: never); a "
                    "429 left after them fails the input")
        ->transform(whole_number(0, 100))
        ->option_text("N");
    command
        .add_option("--per-host", options.per_host,
                    "requests in flight to one host name at most, 1 to 1024 (default 4)")
        ->transform(whole_number(1, 1024))
        ->option_text("N");
    command
        .add_option("--rate", options.rate,
                    "requests a second to one host name at most, 0.001 to 100000 (default: "
                    "no bound)")
        ->transform(decimal_number(0.001, 100000, "0.001 to 100000"))
        ->option_text("R");
    command.add_flag("--clean", options.clean,
                     "take tracking out of the result printed: unwrap known click-through "
                     "addresses and remove tracking parameters (utm_*, fbclid, ...), without a "
                     "request; the addresses requested stay as they are");
    command.add_flag("--clean-hops", options.clean_hops,
                     "clean each address before it is requested too (implies --clean)");
    command
        .add_option("--rules", options.rules_file,
                    "also clean by the rules in this ClearURLs-format JSON file (with --clean "
                    "or --clean-hops)")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
    add_store_options(command, options.store);
}

Result<void> check_resolve_options(const CLI::App& command, ResolveOptions& options) {
    if (!options.fail_on.empty()) {
        // Sets options.failing only on success. A failure returns before any later check runs.
        Result<SignalSet> failing = fail_on_flags(options.fail_on);
        if (!failing) {
            return failing.failure();
        }
        options.failing = *failing;
    }
    // Resolve rules are checked before store rules, so when both are broken only the resolve
    // failure is reported.
    if (Result<void> rules = check_option_rules(command, kResolveRules); !rules) {
        return rules;
    }
    if (Result<void> rules = check_option_rules(command, kStoreRules); !rules) {
        return rules;
    }
    if (options.user_agent) {
        if (Result<void> agent = check_user_agent(*options.user_agent); !agent) {
            // Keeps the failure's code and puts the option name in front of its words.
            return Failure{agent.failure().code, "-A: " + agent.failure().words};
        }
    }
    for (const std::string& argument : options.headers) {
        // Each header is parsed only to check it; the parsed value is discarded here.
        if (Result<HeaderArgument> header = read_header_argument(argument); !header) {
            return Failure{header.failure().code, "-H: " + header.failure().words};
        }
    }
    return {};
}

int run_resolve(const CommonOptions& given, const ResolveOptions& options) {
    CommonOptions common = given;
    // Replaces any columns in the given options with those chosen by --chain, --status and
    // --flags.
    common.columns = {.chain = options.chain, .status = options.status, .flags = options.flags};
    Result<std::unique_ptr<ResolveRun>> run = ResolveRun::set_up(common, options);
    if (!run) {
        tell(run.failure().words);
        // Only a busy store has an exit status of its own; the rest are usage errors.
        return refusal_exit_status(run.failure());
    }
    ResolveRun& resolving = **run;
    // The lambdas capture `resolving` by reference. That stays valid because `run` owns the
    // ResolveRun until run_resolve returns, after run_over_inputs has finished.
    return run_over_inputs(
        common, [&resolving](const InputItem& item) { return resolving.resolve(item); },
        resolving.extra_tasks(),
        [&resolving](const Record& record) { return resolving.kept(record); });
}

}  // namespace brevora::cli
