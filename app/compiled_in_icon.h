#pragma once

#include <span>

#include "platform/ui/application_identity.h"

namespace brevora {

// The icon as rendered when Brevora was built, in every size (48, 128 and 256 pixels),
// smallest first. The pixels are written into the program when it is built
// (data/icon_pixels.cpp), so none has to be decoded at start-up.
std::span<const IconImage> compiled_in_icon_images();

}  // namespace brevora
