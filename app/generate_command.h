#pragma once

#include "services/service_endpoints.h"

namespace brevora {

// The click handler of the generate button: sends the long address, as typed, to the
// service whose radio button is checked and shows the short link it gives (empty when it
// gives none). Tests point the services elsewhere through `endpoints`.
void generate_command(const ServiceEndpoints& endpoints = {});

}  // namespace brevora
