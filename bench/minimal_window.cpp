// The least a Qt Widgets program does to show a window like ours: one tab widget with two
// pages in a window of the same size, its tabs captioned as ours are, since any tool with
// Chinese captions pays for loading a CJK font. bench/startup.sh starts it beside brevora.
#include <QApplication>
#include <QTabWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTabWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.addTab(new QWidget, QString::fromUtf8("短网址生成"));
    window.addTab(new QWidget, QString::fromUtf8("短网址解析"));
    window.setFixedSize(373, 250);
    window.show();
    return QApplication::exec();
}
