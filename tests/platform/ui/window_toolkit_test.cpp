/*
 * Builds a small two-page window from a WindowDesign through load_start_window and checks how the
 * toolkit realises it: geometry, page switching, properties read and written by control name,
 * button handlers, keys and the message loop. The fixture loads the sample design, binds go to a
 * handler that counts clicks, and waits for the window to be exposed. Tests then reach widgets
 * through find, by object name under start_window, or through read_control_property and
 * write_control_property. Captions and texts pass through test::gbk on the way in, while expected
 * Qt strings are built from UTF-8.
 */
#include "platform/ui/window_toolkit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <vector>

#include "tests/support/gbk.h"

namespace brevora {
namespace {

// Shorthand for control_design that passes the caption through test::gbk, so designs can be
// written with UTF-8 literals.
ControlDesign control(std::string_view name, ControlKind kind, int page, Rect rect,
                      std::string_view caption = {}, unsigned flags = 0) {
    return control_design(name, kind, page, rect, test::gbk(caption), flags);
}

// A small two-page window with one control of each kind.
WindowDesign sample_design() {
    using enum ControlKind;
    // Page -1 keeps the tab control off both pages. Every other control names page 0 or 1 and is
    // shown only while that page is current.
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

// Looks up a widget by object name among the start window's descendants; returns null when no
// widget of that type has the name.
template <typename Widget = QWidget>
Widget* find(const char* name) {
    return start_window()->findChild<Widget*>(QString::fromUtf8(name));
}

class WindowToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_start_window(sample_design(), {{"go", [this] { ++clicks; }}}));
        // The geometry, visibility and focus checks below only hold once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    }

    int clicks = 0;
};

TEST(CentredPosition, DividesTheSpareRoomTruncatingTowardZero) {
    struct Case {
        Size screen;
        Size window;
        Point expected;
    };
    // Each coordinate is (screen - window) / 2. For example, (1920 - 373) / 2 = 773.5 gives 773,
    // and (300 - 373) / 2 = -36.5 gives -36, where flooring would give -37.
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
    // The designed outer size is matched by the frame geometry, so the frame counts towards it.
    // Equal minimum and maximum sizes fix the window at that size.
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

TEST_F(WindowToolkitTest, SwitchingPagesShowsOnlyThatPagesControls) {
    auto* tabs = find<QTabWidget>("tabs");
    // Page 0 is current after loading, so only its controls are shown at first.
    EXPECT_TRUE(find("line")->isVisible());
    EXPECT_FALSE(find("label")->isVisible());
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(find("line")->isVisible());
    // go is on page 0 as well, so it hides with the rest of that page.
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
    // Each case writes a value and reads it back unchanged. Writing the empty string succeeds, so
    // an empty read does not by itself mean failure.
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
    // A CR LF pair in the written text becomes one line break: the box holds two blocks and reads
    // back with a bare LF.
    EXPECT_TRUE(write_control_property("lines", TextProperty::text, "a\r\nb"));
    EXPECT_EQ(read_control_property("lines", TextProperty::text), "a\nb");
    EXPECT_EQ(find<QPlainTextEdit>("lines")->blockCount(), 2);
}

TEST_F(WindowToolkitTest, EditBoxesHaveNoLengthLimit) {
    // QLineEdit's default maximum length is 32767 characters, so 100 000 bytes only read back
    // whole if the toolkit lifts that limit.
    const std::string long_text(100000, 'x');
    EXPECT_TRUE(write_control_property("line", TextProperty::text, long_text));
    EXPECT_EQ(read_control_property("line", TextProperty::text), long_text);
}

TEST_F(WindowToolkitTest, UnknownControlsAndMissingPropertiesFail) {
    struct Case {
        const char* control;
        TextProperty property;
    };
    // Unknown names, the empty name and names differing only in case all fail. So do properties a
    // control lacks: buttons have a caption but no text, edit boxes have text but no caption, and
    // the tab control has no caption.
    const Case text_cases[] = {
        {"", TextProperty::text},        {"nothing", TextProperty::text},
        {"go", TextProperty::text},      {"one", TextProperty::text},
        {"line", TextProperty::caption}, {"tabs", TextProperty::caption},
        {"LINE", TextProperty::text},  // names match exactly
    };
    for (const Case& c : text_cases) {
        SCOPED_TRACE(c.control);
        EXPECT_FALSE(write_control_property(c.control, c.property, "x"));
        // A failed read gives the empty string, the same as a control whose text is empty.
        EXPECT_EQ(read_control_property(c.control, c.property), "");
    }
    // State reads give false on failure, which looks the same as an unset state. go and line have
    // no checked state.
    EXPECT_FALSE(write_control_property("nothing", StateProperty::disabled, true));
    EXPECT_FALSE(read_control_property("nothing", StateProperty::disabled));
    EXPECT_FALSE(write_control_property("go", StateProperty::checked, true));
    EXPECT_FALSE(read_control_property("go", StateProperty::checked));
    EXPECT_FALSE(read_control_property("line", StateProperty::checked));
}

TEST_F(WindowToolkitTest, RadioButtonsOfAPageFormOneGroup) {
    // one was designed with kChecked. Both radio buttons are on page 0, so checking one switches
    // the other off.
    EXPECT_TRUE(read_control_property("one", StateProperty::checked));
    EXPECT_FALSE(read_control_property("two", StateProperty::checked));
    EXPECT_TRUE(write_control_property("two", StateProperty::checked, true));
    EXPECT_FALSE(read_control_property("one", StateProperty::checked));
    EXPECT_TRUE(read_control_property("two", StateProperty::checked));
    // The group keeps one button checked.
    EXPECT_FALSE(write_control_property("two", StateProperty::checked, false));
    // The write of false is refused and two stays checked, while the same write to one, already
    // off, succeeds.
    EXPECT_TRUE(read_control_property("two", StateProperty::checked));
    EXPECT_TRUE(write_control_property("one", StateProperty::checked, false));  // already so
}

TEST_F(WindowToolkitTest, ClicksRunTheBoundHandlerUnlessTheButtonIsDisabled) {
    auto* go = find<QAbstractButton>("go");
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(write_control_property("go", StateProperty::disabled, true));
    EXPECT_TRUE(read_control_property("go", StateProperty::disabled));
    // A disabled button takes no click, so the bound handler does not run and the count stays at
    // 1.
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(write_control_property("go", StateProperty::disabled, false));
    EXPECT_FALSE(read_control_property("go", StateProperty::disabled));
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(WindowToolkitTest, EscapeClosesTheWindowFromAnyControl) {
    // The window is reloaded for each name because Escape hides it. The empty name sends the key
    // to the window itself.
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
    // Inside the multi-line box, Return becomes a line break between a and b, and focus stays in
    // the box.
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, "b");
    EXPECT_EQ(read_control_property("lines", TextProperty::text), "a\nb");
    EXPECT_TRUE(lines->hasFocus());

    auto* line = find<QLineEdit>("line");
    line->setFocus();
    // In the single-line box, Return leaves focus where it is.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(line->hasFocus());
}

TEST_F(WindowToolkitTest, ProcessPendingEventsHandlesWhatIsQueuedAndReturns) {
    std::vector<int> handled;
    QTimer::singleShot(0, [&] {
        handled.push_back(1);
        // Posted while the queue is being worked through: still handled before returning.
        QTimer::singleShot(0, [&] { handled.push_back(2); });
    });
    process_pending_events();
    // The order 1 then 2 shows that the callback queued from inside the first one ran before the
    // call returned.
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));

    // Events that keep coming do not hold it for ever.
    QTimer busy;
    // An interval of 0 fires on every pass of the event loop, so the queue never empties. The
    // failure here would be a hang, not a failed expectation.
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [] {});
    busy.start();
    process_pending_events();
    busy.stop();
}

TEST_F(WindowToolkitTest, AQuitMetInAHandlerWaitsForTheHandlerToReturn) {
    std::vector<std::string> steps;
    // The handler closes the window and then processes events itself. The steps show that control
    // returns into the handler afterwards and that run_message_loop ends only once the handler has
    // finished.
    ASSERT_TRUE(load_start_window(sample_design(), {{"go", [&] {
                                                         steps.push_back("handler");
                                                         start_window()->close();
                                                         process_pending_events();
                                                         steps.push_back("handler goes on");
                                                     }}}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    // The click is queued so that it happens inside run_message_loop, not before the loop starts.
    QTimer::singleShot(0, [] { find<QAbstractButton>("go")->click(); });
    run_message_loop();
    steps.push_back("loop ended");
    EXPECT_EQ(steps, (std::vector<std::string>{"handler", "handler goes on", "loop ended"}));
}

TEST_F(WindowToolkitTest, MessageLoopReturnsAtOnceWithoutAWindow) {
    start_window()->close();
    run_message_loop();  // would never return otherwise
    SUCCEED();
}

}  // namespace
}  // namespace brevora
