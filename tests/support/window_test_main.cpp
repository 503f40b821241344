#include <gtest/gtest.h>

#include <QApplication>

#include "net/event_pump.h"
#include "platform/classes/builtin_classes.h"
#include "platform/ui/window_toolkit.h"

// The main of test programs that show widgets or run the window's code: one QApplication,
// the built-in automation classes and the window's event pump, as the program itself sets
// them up. Tests draw offscreen unless QT_QPA_PLATFORM says otherwise.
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
