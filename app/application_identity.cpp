/*
 * Bundles the compiled-in application id and name, the build version and the compiled-in icon
 * images into one ApplicationIdentity.
 */
#include "app/application_identity.h"

#include "app/compiled_in_icon.h"

namespace brevora {

ApplicationIdentity application_identity() {
    return {kApplicationId, kApplicationName, BREVORA_VERSION, compiled_in_icon_images()};
}

}  // namespace brevora
