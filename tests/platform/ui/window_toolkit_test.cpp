#include "platform/ui/window_toolkit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gbk.h"
#include "tests/support/watchdog.h"

namespace brevora {
namespace {

ControlDesign control(std::string_view name, ControlKind kind, int page, Rect rect,
                      std::string_view caption = {}, unsigned flags = 0) {
    return control_design(name, kind, page, rect, test::gbk(caption), flags);
}

// Generous for calls that return within a fraction of a second.
constexpr std::chrono::seconds kHangLimit{20};

// A small two-page window with one control of each kind.
WindowDesign sample_design() {
    using enum ControlKind;
    ControlDesign tabs = control("tabs", tab_control, -1, {0, 0, 300, 200});
    tabs.pages = {test::gbk("第一页"), test::gbk("第二页")};
    WindowDesign design;
    design.caption = test::gbk("样例");
    design.outer_size = {320, 220};
    design.controls = {
        tabs,
        control("line", edit_box, 0, {5, 30, 200, 24}),
        control("lines", edit_box, 0, {5, 60, 200, 60}, {}, kMultiLine),
        control("one", radio_button, 0, {5, 130, 80, 16}, "一", kChecked),
        control("two", radio_button, 0, {95, 130, 80, 16}, "二"),
        control("go", push_button, 0, {5, 160, 100, 30}, "走"),
        control("label", transparent_label, 1, {3, 28, 40, 24}, "标签"),
        control("other", edit_box, 1, {50, 24, 200, 24}),
    };
    return design;
}

template <typename Widget = QWidget>
Widget* find(const char* name) {
    return start_window()->findChild<Widget*>(QString::fromUtf8(name));
}

class WindowToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_start_window(sample_design(), {{"go", [this] { ++clicks; }}}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    }

    int clicks = 0;
};

// The window built while the desktop's palette is a dark one: light text on dark ground.
class DarkDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        desktop_ = QApplication::palette();
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);
        ASSERT_TRUE(load_start_window(sample_design(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    }
    void TearDown() override { QApplication::setPalette(desktop_); }

private:
    QPalette desktop_;
};

TEST(CentredPosition, DividesTheSpareRoomTruncatingTowardZero) {
    struct Case {
        Size screen;
        Size window;
        Point expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {373, 250}, {773, 415}},
        {{1366, 768}, {373, 250}, {496, 259}},
        {{1921, 1081}, {373, 250}, {774, 415}},
        {{373, 250}, {373, 250}, {0, 0}},
        // Screens smaller than the window: truncation toward zero, not flooring.
        {{300, 200}, {373, 250}, {-36, -25}},
        {{0, 0}, {373, 250}, {-186, -125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width << "x" << c.screen.height);
        EXPECT_EQ(centred_position(c.screen, c.window), c.expected);
    }
}

TEST_F(WindowToolkitTest, BuildsTheDesignedWindow) {
    QWidget* window = start_window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("样例"));
    EXPECT_EQ(window->frameGeometry().size(), QSize(320, 220));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    auto* tabs = find<QTabWidget>("tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->geometry(), QRect(0, 0, 300, 200));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("第二页"));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Page controls are placed relative to the tab control, not to its page.
    EXPECT_EQ(find("line")->geometry(), QRect(5, 30, 200, 24));
    EXPECT_EQ(find("line")->mapTo(tabs, QPoint(0, 0)), QPoint(5, 30));
    EXPECT_EQ(find("label")->mapTo(tabs, QPoint(0, 0)), QPoint(3, 28));
}

// "#rrggbb" of a colour the widget paints with.
std::string colour(const QWidget* widget, QPalette::ColorGroup group, QPalette::ColorRole role) {
    return widget->palette().color(group, role).name().toStdString();
}

TEST_F(DarkDesktopTest, ControlsKeepTheDesignedColours) {
    auto* tabs = find<QTabWidget>("tabs");
    ASSERT_NE(tabs, nullptr);
    struct Case {
        const char* what;
        QWidget* widget;
        QPalette::ColorRole role;
        const char* expected;
    };
    const Case cases[] = {
        {"window", start_window(), QPalette::Window, "#ffffff"},
        {"page", tabs->widget(0), QPalette::Window, "#ffffff"},
        {"tab caption", tabs->tabBar(), QPalette::WindowText, "#000000"},
        {"tab face", tabs->tabBar(), QPalette::Button, "#f0f0f0"},
        {"single-line box", find("line"), QPalette::Base, "#ffffff"},
        {"single-line text", find("line"), QPalette::Text, "#000000"},
        {"multi-line box", find("lines"), QPalette::Base, "#ffffff"},
        {"multi-line text", find("lines"), QPalette::Text, "#000000"},
        {"radio button text", find("one"), QPalette::WindowText, "#000000"},
        {"radio button ground", find("one"), QPalette::Window, "#ffffff"},
        {"label text", find("label"), QPalette::WindowText, "#000000"},
        {"button caption", find("go"), QPalette::ButtonText, "#000000"},
        {"button face", find("go"), QPalette::Button, "#f0f0f0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same whether or not the window is the active one.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(colour(c.widget, group, c.role), c.expected);
        }
    }
    // A greyed button's caption is grey on the light face, not the desktop's.
    EXPECT_EQ(colour(find("go"), QPalette::Disabled, QPalette::ButtonText), "#808080");
}

TEST_F(WindowToolkitTest, SwitchingPagesShowsOnlyThatPagesControls) {
    auto* tabs = find<QTabWidget>("tabs");
    EXPECT_TRUE(find("line")->isVisible());
    EXPECT_FALSE(find("label")->isVisible());
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(find("line")->isVisible());
    EXPECT_FALSE(find("go")->isVisible());
    EXPECT_TRUE(find("label")->isVisible());
    EXPECT_TRUE(find("other")->isVisible());
}

TEST_F(WindowToolkitTest, ReadsAndWritesTextAndCaptions) {
    struct Case {
        const char* control;
        TextProperty property;
        std::string value;
    };
    const Case cases[] = {
        {"line", TextProperty::text, test::gbk("中文 and ASCII")},
        {"line", TextProperty::text, ""},
        {"lines", TextProperty::text, test::gbk("第一行\n第二行")},
        {"other", TextProperty::text, "http://example.test/a?b=c"},
        {"go", TextProperty::caption, test::gbk("复制成功")},
        {"one", TextProperty::caption, test::gbk("腾讯")},
        {"label", TextProperty::caption, test::gbk("新")},
        // Outside GBK but inside GB18030: survives the round trip through the control.
        {"line", TextProperty::text, test::gbk("\xF0\x9F\x98\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_TRUE(write_control_property(c.control, c.property, c.value));
        EXPECT_EQ(read_control_property(c.control, c.property), c.value);
    }
}

TEST_F(WindowToolkitTest, MultiLineBoxesTakeCrLfAsOneLineBreak) {
    EXPECT_TRUE(write_control_property("lines", TextProperty::text, "a\r\nb"));
    EXPECT_EQ(read_control_property("lines", TextProperty::text), "a\nb");
    EXPECT_EQ(find<QPlainTextEdit>("lines")->blockCount(), 2);
}

TEST_F(WindowToolkitTest, EditBoxesHaveNoLengthLimit) {
    const std::string long_text(100000, 'x');
    EXPECT_TRUE(write_control_property("line", TextProperty::text, long_text));
    EXPECT_EQ(read_control_property("line", TextProperty::text), long_text);
}

TEST_F(WindowToolkitTest, UnknownControlsAndMissingPropertiesFail) {
    struct Case {
        const char* control;
        TextProperty property;
    };
    const Case text_cases[] = {
        {"", TextProperty::text},        {"nothing", TextProperty::text},
        {"go", TextProperty::text},      {"one", TextProperty::text},
        {"line", TextProperty::caption}, {"tabs", TextProperty::caption},
        {"LINE", TextProperty::text},  // names match exactly
    };
    for (const Case& c : text_cases) {
        SCOPED_TRACE(c.control);
        EXPECT_FALSE(write_control_property(c.control, c.property, "x"));
        EXPECT_EQ(read_control_property(c.control, c.property), "");
    }
    EXPECT_FALSE(write_control_property("nothing", StateProperty::disabled, true));
    EXPECT_FALSE(read_control_property("nothing", StateProperty::disabled));
    EXPECT_FALSE(write_control_property("go", StateProperty::checked, true));
    EXPECT_FALSE(read_control_property("go", StateProperty::checked));
    EXPECT_FALSE(read_control_property("line", StateProperty::checked));
}

TEST_F(WindowToolkitTest, RadioButtonsOfAPageFormOneGroup) {
    EXPECT_TRUE(read_control_property("one", StateProperty::checked));
    EXPECT_FALSE(read_control_property("two", StateProperty::checked));
    EXPECT_TRUE(write_control_property("two", StateProperty::checked, true));
    EXPECT_FALSE(read_control_property("one", StateProperty::checked));
    EXPECT_TRUE(read_control_property("two", StateProperty::checked));
    // The group keeps one button checked.
    EXPECT_FALSE(write_control_property("two", StateProperty::checked, false));
    EXPECT_TRUE(read_control_property("two", StateProperty::checked));
    EXPECT_TRUE(write_control_property("one", StateProperty::checked, false));  // already so
}

TEST_F(WindowToolkitTest, ClicksRunTheBoundHandlerUnlessTheButtonIsDisabled) {
    auto* go = find<QAbstractButton>("go");
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(write_control_property("go", StateProperty::disabled, true));
    EXPECT_TRUE(read_control_property("go", StateProperty::disabled));
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(write_control_property("go", StateProperty::disabled, false));
    EXPECT_FALSE(read_control_property("go", StateProperty::disabled));
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(WindowToolkitTest, EscapeClosesTheWindowFromAnyControl) {
    for (const char* name : {"line", "lines", "one", "go", ""}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(load_start_window(sample_design(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
        QWidget* target = *name == '\0' ? start_window() : find(name);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(start_window()->isVisible());
    }
}

TEST_F(WindowToolkitTest, EnterBreaksLinesInMultiLineBoxesOnly) {
    auto* lines = find<QPlainTextEdit>("lines");
    lines->setFocus();
    QTest::keyClicks(lines, "a");
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, "b");
    EXPECT_EQ(read_control_property("lines", TextProperty::text), "a\nb");
    EXPECT_TRUE(lines->hasFocus());

    auto* line = find<QLineEdit>("line");
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(line->hasFocus());
}

void select_all(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->selectAll();
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) {
        lines->selectAll();
    }
}

void deselect(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->deselect();
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) {
        QTextCursor cursor = lines->textCursor();
        cursor.clearSelection();
        lines->setTextCursor(cursor);
    }
}

// Once the focus has left a box, it looks the same with its selection as without it.
TEST_F(WindowToolkitTest, EditBoxesShowTheirSelectionOnlyWithTheFocus) {
    QWidget other_window;
    struct Case {
        const char* box;
        const char* focus_goes_to;
        std::function<void()> move_focus;
    };
    const Case cases[] = {
        {"line", "another control", [] { find("go")->setFocus(); }},
        {"lines", "another control", [] { find("go")->setFocus(); }},
        {"line", "another window", [&] { other_window.activateWindow(); }},
        {"lines", "another window", [&] { other_window.activateWindow(); }},
    };
    other_window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << ", focus to " << c.focus_goes_to);
        QWidget* box = find(c.box);
        start_window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(start_window()));
        ASSERT_TRUE(write_control_property(c.box, TextProperty::text, "selected text"));
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        deselect(box);
        const QImage unselected_focused = box->grab().toImage();
        select_all(box);
        EXPECT_TRUE(box->grab().toImage() != unselected_focused) << "no selection to be seen";

        c.move_focus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->hasFocus(); }));
        const QImage selected = box->grab().toImage();
        deselect(box);
        EXPECT_TRUE(selected == box->grab().toImage()) << "the selection still shows";
    }
}

TEST_F(WindowToolkitTest, ProcessPendingEventsHandlesWhatIsQueuedAndReturns) {
    const test::Watchdog watchdog("process_pending_events", kHangLimit);
    std::vector<int> handled;
    QTimer::singleShot(0, [&] {
        handled.push_back(1);
        // Posted while the queue is being worked through: still handled before returning.
        QTimer::singleShot(0, [&] { handled.push_back(2); });
    });
    process_pending_events();
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));

    // Events that keep coming do not hold it for ever.
    QTimer busy;
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [] {});
    busy.start();
    process_pending_events();
    busy.stop();
}

TEST_F(WindowToolkitTest, AQuitMetInAHandlerWaitsForTheHandlerToReturn) {
    const test::Watchdog watchdog("run_message_loop after a quit", kHangLimit);
    std::vector<std::string> steps;
    ASSERT_TRUE(load_start_window(sample_design(), {{"go", [&] {
                                                         steps.push_back("handler");
                                                         start_window()->close();
                                                         process_pending_events();
                                                         steps.push_back("handler goes on");
                                                     }}}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    QTimer::singleShot(0, [] { find<QAbstractButton>("go")->click(); });
    run_message_loop();
    steps.push_back("loop ended");
    EXPECT_EQ(steps, (std::vector<std::string>{"handler", "handler goes on", "loop ended"}));
}

TEST_F(WindowToolkitTest, MessageLoopReturnsAtOnceWithoutAWindow) {
    const test::Watchdog watchdog("run_message_loop without a window", kHangLimit);
    start_window()->close();
    run_message_loop();
    SUCCEED();
}

}  // namespace
}  // namespace brevora
