#pragma once

namespace brevora {

// The click handler of the resolve button: requests the short link once, without following
// its redirect, and shows the address its Location header names (empty when there is none).
void resolve_command();

}  // namespace brevora
