#include "app/main_window_design.h"
#include "platform/window_toolkit.h"

int main(int argc, char** argv) {
    brevora::WindowToolkit toolkit(argc, argv);
    if (!brevora::load_start_window(brevora::main_window_design(),
                                    brevora::main_window_bindings())) {
        return 1;
    }
    brevora::run_message_loop();
    return 0;
}
