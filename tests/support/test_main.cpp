#include <gtest/gtest.h>

#include <QApplication>

#include "net/event_pump.h"
#include "platform/classes/builtin_classes.h"
#include "platform/ui/window_toolkit.h"

// One QApplication, the built-in automation classes and the window's event pump for every
// test program, as the program itself sets them up, so widget, clipboard and event-loop tests can
// run beside pure ones. Tests draw offscreen unless QT_QPA_PLATFORM says otherwise.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    brevora::register_builtin_classes();
    brevora::set_event_pump(brevora::process_pending_events);
    return RUN_ALL_TESTS();
}
