// The least a Qt Widgets program does to show a window like ours: one tab widget with two
// pages in a window of the same size. bench/startup.sh starts it beside brevora.
#include <QApplication>
#include <QTabWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTabWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.addTab(new QWidget, QStringLiteral("One"));
    window.addTab(new QWidget, QStringLiteral("Two"));
    window.setFixedSize(373, 250);
    window.show();
    return QApplication::exec();
}
