/*
 * Builds the main window from its design and shows it, then finds controls under start_window() by
 * design name. It feeds them Qt mouse, key and input-method events, so the window's handlers run
 * as they would for a user.
 */
#include "tests/app/window_driver.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/main_window_design.h"
#include "platform/ui/window_toolkit.h"

namespace brevora::test {

bool show_main_window() {
    return load_start_window(main_window_design(), main_window_bindings()) &&
           QTest::qWaitForWindowExposed(start_window());
}

QWidget* find(std::string_view name) {
    return start_window()->findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void type_into(std::string_view box, const QString& text) {
    QWidget* widget = find(box);
    widget->setFocus();
    for (const QChar ch : text) {
        // Key clicks are used for ASCII only. Characters from 0x80 up, such as Chinese, are
        // committed one at a time through an input-method event.
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(ch));
        } else {
            QInputMethodEvent composed;
            composed.setCommitString(QString(ch));
            QApplication::sendEvent(widget, &composed);
        }
    }
}

void click(std::string_view button) {
    QTest::mouseClick(find(button), Qt::LeftButton);
}

void show_page(int page) {
    auto* tabs = qobject_cast<QTabWidget*>(find(controls::kTabs));
    // Clicks the centre of that tab's rectangle on the tab bar.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(page).center());
}

}  // namespace brevora::test
