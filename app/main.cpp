#include "app/application_identity.h"
#include "app/main_window_design.h"
#include "net/event_pump.h"
#include "platform/window_toolkit.h"

int main(int argc, char** argv) {
    brevora::WindowToolkit toolkit(argc, argv);
    brevora::set_application_identity();
    if (!brevora::load_start_window(brevora::main_window_design(),
                                    brevora::main_window_bindings())) {
        return 1;
    }
    // The HTTP clients process window events at fixed points; they must do it the way the
    // toolkit does, so that a close met there still waits for the running handlers.
    brevora::set_event_pump(brevora::process_pending_events);
    brevora::run_message_loop();
    return 0;
}
