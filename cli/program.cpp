#include "cli/program.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/batch/descriptor_limit.h"
#include "cli/options.h"
#include "cli/output/exit_status.h"
#include "cli/output/messages.h"
#include "cli/output/standard_output.h"
#include "cli/services_command.h"
#include "cli/store_command.h"
#include "platform/classes/builtin_classes.h"
#include "platform/http/curl_transfer.h"

namespace brevora::cli {
namespace {

// The options with no more requests in flight than descriptors allow, said once: a request
// that finds none left fails, whatever its link.
CommonOptions within_open_files(CommonOptions common) {
    const std::uint64_t limit = raise_open_file_limit();
    const int jobs = jobs_within(common.jobs, limit);
    if (jobs < common.jobs) {
        tell("-j " + std::to_string(common.jobs) + ": only " + std::to_string(jobs) +
             (jobs == 1 ? " request in flight fits" : " requests in flight fit") +
             " the limit of " + std::to_string(limit) + " open files");
        common.jobs = jobs;
    }
    return common;
}

}  // namespace

int run_program(int argc, const char* const* argv) {
    const Invocation invocation = parse_command_line(argc, argv);
    if (invocation.exit_status) {
        if (!invocation.usage_error.empty()) {
            tell(invocation.usage_error);
            const std::string hint = help_hint(invocation.help_command) + "\n";
            std::fwrite(hint.data(), 1, hint.size(), stderr);
            return *invocation.exit_status;
        }
        write_output(invocation.output);
        return finish_output(*invocation.exit_status);
    }
    // Before any exchange: the registry is only read while exchanges run. No event pump is
    // installed, so the points where the clients let window events through process
    // nothing: there is no window, and the exchanges run as tasks of one transfer loop.
    if (invocation.command == Command::check) {
        std::ios::sync_with_stdio(false);
        return run_check(invocation.check);
    }
    if (invocation.command == Command::store_info) {
        return run_store_info(invocation.store_info);
    }
    register_builtin_classes();
    std::ios::sync_with_stdio(false);
    if (!invocation.common.ca_file.empty()) {
        curl::add_trusted_ca_file(invocation.common.ca_file);
    }
    switch (invocation.command) {
        case Command::resolve:
            return run_resolve(within_open_files(invocation.common), invocation.resolve);
        case Command::shorten:
            return run_shorten(within_open_files(invocation.common), invocation.shorten);
        case Command::services:
            return run_services();
        case Command::check:
        case Command::store_info:
        case Command::none:
            break;
    }
    return kExitUsage;
}

}  // namespace brevora::cli
