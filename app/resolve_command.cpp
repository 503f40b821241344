#include "app/resolve_command.h"

#include "app/main_window_design.h"
#include "net/location_header.h"
#include "net/request_object_fetch.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/window_toolkit.h"

namespace brevora {

void resolve_command() {
    const BusyCursor busy;
    // The link goes out exactly as typed: a short link is the user's to get right, and any
    // trimming or guessing of a scheme would request something else than what was pasted.
    const Text short_link = read_control_property(controls::kShortLink, TextProperty::text);
    HeaderText response_headers;
    request_object_fetch(short_link, {.response_headers = &response_headers, .no_redirect = true});
    write_control_property(controls::kLongAddress, TextProperty::text,
                           location_header(response_headers));
}

}  // namespace brevora
