#include "app/application_identity.h"
#include "app/main_window_design.h"
#include "net/event_pump.h"
#include "platform/automation/com_apartment.h"
#include "platform/classes/builtin_classes.h"
#include "platform/ui/window_toolkit.h"

int main(int argc, char** argv) {
    // The automation runtime stays initialised on the GUI thread for the whole run.
    const brevora::ComScope com;
    brevora::register_builtin_classes();
    brevora::WindowToolkit toolkit(argc, argv);
    brevora::set_application_identity(brevora::application_identity());
    if (!brevora::load_start_window(brevora::main_window_design(),
                                    brevora::main_window_bindings())) {
        return 1;
    }
    // The window shows with the compiled-in icon; the theme's, if any, follows.
    brevora::adopt_theme_icon_after_first_paint(brevora::start_window());
    // The HTTP clients process window events at fixed points; they must do it the way the
    // toolkit does, so that a close met there still waits for the running handlers.
    brevora::set_event_pump(brevora::process_pending_events);
    brevora::run_message_loop();
    return 0;
}
