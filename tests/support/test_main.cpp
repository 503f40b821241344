#include <gtest/gtest.h>

#include <QApplication>

// One QApplication for every test program, so widget, clipboard and event-loop tests can
// run beside pure ones. Tests draw offscreen unless QT_QPA_PLATFORM says otherwise.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
