#pragma once

namespace brevora {

// The click handler of the generate button.
void generate_command();

}  // namespace brevora
