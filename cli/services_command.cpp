/*
 * Prints the service table one line per entry, with the name and endpoint separated by a tab, and
 * exits with the all-resolved status.
 */
#include "cli/services_command.h"

#include "cli/output/exit_status.h"
#include "cli/output/standard_output.h"
#include "cli/service_table.h"

namespace brevora::cli {

std::string services_listing() {
    std::string listing;
    for (const ServiceEntry& service : service_table()) {
        listing.append(service.name).append("\t").append(service.endpoint).append("\n");
    }
    return listing;
}

int run_services() {
    const std::string listing = services_listing();
    write_output(listing);
    return finish_output(kExitAllResolved);
}

}  // namespace brevora::cli
