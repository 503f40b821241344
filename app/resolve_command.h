#pragma once

namespace brevora {

// The click handler of the resolve button.
void resolve_command();

}  // namespace brevora
