#pragma once

#include "platform/ui/application_identity.h"

namespace brevora {

// What the desktop knows Brevora by: the desktop entry, the icon and the metainfo are all
// named after kApplicationId; the window class is kApplicationName.
inline constexpr char kApplicationId[] = BREVORA_APP_ID;
inline constexpr char kApplicationName[] = BREVORA_APP_NAME;

// Brevora's names, version and compiled-in icon, for set_application_identity.
ApplicationIdentity application_identity();

}  // namespace brevora
