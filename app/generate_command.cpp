#include "app/generate_command.h"

namespace brevora {

void generate_command() {}

}  // namespace brevora
