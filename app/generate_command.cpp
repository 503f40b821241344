#include "app/generate_command.h"

#include "app/main_window_design.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/window_toolkit.h"
#include "services/shortening_services.h"

namespace brevora {
namespace {

using Shorten = Text (*)(std::string_view long_address, std::string_view endpoint);

// Each radio button is read at the moment its turn comes, and the address afresh for each:
// the Sina exchange processes window events, so the user may have changed either meanwhile.
void shorten_if_checked(std::string_view radio, Shorten shorten, std::string_view endpoint) {
    if (!read_control_property(radio, StateProperty::checked)) {
        return;
    }
    const Text long_address = read_control_property(controls::kLongUrl, TextProperty::text);
    write_control_property(controls::kShortUrl, TextProperty::text,
                           shorten(long_address, endpoint));
}

}  // namespace

void generate_command(const ServiceEndpoints& endpoints) {
    const BusyCursor busy;
    shorten_if_checked(controls::kTencent, shorten_tencent, endpoints.tencent);
    shorten_if_checked(controls::kSina, shorten_sina, endpoints.sina);
    shorten_if_checked(controls::kKeyed, shorten_keyed, endpoints.keyed);
}

}  // namespace brevora
