#pragma once

namespace brevora {

// Registers the classes every process offers: the HTTP request object, the text stream and
// the regular-expression object. Called once at start-up, before any object is created.
void register_builtin_classes();

}  // namespace brevora
