#include "app/resolve_command.h"

namespace brevora {

void resolve_command() {}

}  // namespace brevora
