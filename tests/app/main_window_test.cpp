/*
 * Checks the main window built from main_window_design against its fixed layout: first state,
 * frame size and centring, each control's place and caption from kPlacements, edit-box wrapping,
 * exclusive radio buttons, and the Escape and Enter keys. SetUp loads and shows a fresh window for
 * each test. Table captions are UTF-8: they are turned into GBK bytes to compare with
 * read_control_property, and into QString to measure with font metrics. Places are measured
 * relative to the tab control, so the window frame does not affect them.
 */
#include "app/main_window_design.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <array>

#include "tests/app/window_driver.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::find;

// Null when the control is missing or is not a QTabWidget; FirstShowState asserts on this before
// using it.
QTabWidget* tabs() {
    return qobject_cast<QTabWidget*>(find(controls::kTabs));
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_start_window(main_window_design(), main_window_bindings()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
    }
};

// Where every control stands, relative to the tab control, and what it shows at first.
struct Placement {
    const char* name;
    int page;
    QRect rect;
    const char* caption;  // UTF-8; empty for edit boxes
};
// Rects are in the tab control's coordinates, for hidden page-1 controls too. Both copy buttons
// share the same rect on their own pages.
const Placement kPlacements[] = {
    {"待生成的长网址", 0, {5, 24, 357, 100}, ""},
    {"腾讯", 0, {19, 130, 80, 16}, "腾讯短网址"},
    {"新浪", 0, {139, 130, 80, 16}, "新浪短网址"},
    {"keyed", 0, {259, 130, 96, 16}, "缩我短网址"},
    {"生成的短网址", 0, {5, 150, 357, 32}, ""},
    {"复制", 0, {6, 185, 178, 32}, "一键复制并清空"},
    {"生成", 0, {184, 185, 178, 32}, "生成短网址"},
    {"透明标签1", 1, {3, 28, 43, 24}, "短网址"},
    {"待还原的短网址", 1, {48, 24, 314, 32}, ""},
    {"还原的长网址", 1, {5, 61, 357, 120}, ""},
    {"复制1", 1, {6, 185, 178, 32}, "一键复制并清空"},
    {"解析", 1, {184, 185, 178, 32}, "解析短网址"},
};

TEST_F(MainWindowTest, FirstShowState) {
    ASSERT_NE(tabs(), nullptr);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    ASSERT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->tabText(0), QString::fromUtf8("短网址生成"));
    EXPECT_EQ(tabs()->tabText(1), QString::fromUtf8("短网址解析"));

    EXPECT_TRUE(read_control_property(controls::kTencent, StateProperty::checked));
    EXPECT_FALSE(read_control_property(controls::kSina, StateProperty::checked));
    EXPECT_FALSE(read_control_property(controls::kKeyed, StateProperty::checked));

    // All four text boxes start empty.
    for (const auto box :
         {controls::kLongUrl, controls::kShortUrl, controls::kShortLink, controls::kLongAddress}) {
        EXPECT_EQ(read_control_property(box, TextProperty::text), "");
    }
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        // Edit boxes have an empty caption in the table, so they have no caption to check.
        if (*p.caption != '\0') {
            EXPECT_EQ(read_control_property(p.name, TextProperty::caption), test::gbk(p.caption));
        }
        EXPECT_FALSE(read_control_property(p.name, StateProperty::disabled));
        // Only page 0 is current at first, so only its controls are visible.
        EXPECT_EQ(find(p.name)->isVisible(), p.page == 0);
    }
}

TEST_F(MainWindowTest, WindowFrameSizeAndPlace) {
    QWidget* window = start_window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brevora"));
    EXPECT_EQ(window->frameGeometry().size(), QSize(373, 250));
    // Centred on the offscreen platform's one screen: ((800 - 373) / 2, (800 - 250) / 2).
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
    // Integer division gives (427 / 2, 550 / 2) = (213, 275).
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(213, 275));

    // Equal minimum and maximum sizes keep the frame at its fixed size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(window->font(), QApplication::font());
}

TEST_F(MainWindowTest, ControlsStandWhereDesigned) {
    EXPECT_EQ(tabs()->geometry(), QRect(0, 0, 370, 232));
    EXPECT_EQ(tabs()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tabs()->tabBar()->focusPolicy(), Qt::NoFocus);
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        QWidget* control = find(p.name);
        ASSERT_NE(control, nullptr);
        // mapTo the tab control measures from its origin, not from each control's own parent page.
        EXPECT_EQ(QRect(control->mapTo(tabs(), QPoint(0, 0)), control->size()), p.rect);
    }
}

TEST_F(MainWindowTest, CaptionsFitTheirControls) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        QWidget* control = find(p.name);
        const QString caption = QString::fromUtf8(p.caption);
        const int text_width = control->fontMetrics().horizontalAdvance(caption);
        // A radio button's width includes its circle, so its caption must fit the contents rect
        // the style reports rather than the whole button.
        if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            // The room the style leaves right of the circle.
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            const QRect room =
                radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            EXPECT_GE(room.width(), text_width);
            EXPECT_GE(room.height(), control->fontMetrics().ascent());
        } else if (qobject_cast<QLabel*>(control) != nullptr) {
            EXPECT_LE(text_width, p.rect.width());
        } else if (qobject_cast<QPushButton*>(control) != nullptr) {
            EXPECT_LE(text_width, p.rect.width() - 8);  // inside the button's bevel
        }
    }
    const QTabBar* bar = tabs()->tabBar();
    // The last tab must end within the tab control's width of 370.
    EXPECT_LE(bar->tabRect(1).right(), 370);
    for (int i = 0; i < bar->count(); ++i) {
        // Each tab is at least as wide as its text.
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
}

TEST_F(MainWindowTest, EditBoxesWrapWithoutScrollBars) {
    for (const auto name : {controls::kLongUrl, controls::kLongAddress}) {
        auto* box = qobject_cast<QPlainTextEdit*>(find(name));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_FALSE(box->isReadOnly());
    }
    for (const auto name : {controls::kShortUrl, controls::kShortLink}) {
        auto* box = qobject_cast<QLineEdit*>(find(name));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(box->isReadOnly());
    }
    // A long address without spaces wraps at the box's width instead of scrolling sideways.
    auto* box = qobject_cast<QPlainTextEdit*>(find(controls::kLongUrl));
    // 400 characters with no spaces; processing events lets the layout run before the lines are
    // counted.
    box->setPlainText(QString(400, QLatin1Char('x')));
    QApplication::processEvents();
    EXPECT_GT(box->document()->firstBlock().layout()->lineCount(), 1);
}

TEST_F(MainWindowTest, ClicksNeverLeaveOtherThanOneRadioButtonChecked) {
    const std::array<std::string_view, 3> radios = {controls::kTencent, controls::kSina,
                                                    controls::kKeyed};
    // Every sequence of four clicks, one after another on the same window.
    for (int sequence = 0; sequence < 81; ++sequence) {
        for (int click = 0, rest = sequence; click < 4; ++click, rest /= 3) {
            const std::string_view clicked = radios[static_cast<std::size_t>(rest % 3)];
            SCOPED_TRACE(testing::Message() << "sequence " << sequence << " click " << click);
            QTest::mouseClick(find(clicked), Qt::LeftButton);
            for (const std::string_view radio : radios) {
                // After every click, exactly the clicked radio button is checked.
                EXPECT_EQ(read_control_property(radio, StateProperty::checked), radio == clicked);
            }
        }
    }
}

TEST_F(MainWindowTest, EscapeInAnEditBoxClosesTheWindow) {
    QWidget* box = find(controls::kLongUrl);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape typed in an edit box hides the whole window.
    EXPECT_FALSE(start_window()->isVisible());
}

TEST_F(MainWindowTest, EnterStartsANewLineInMultiLineBoxes) {
    QWidget* box = find(controls::kLongUrl);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("a"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("b"));
    EXPECT_EQ(read_control_property(controls::kLongUrl, TextProperty::text), "a\nb");
    // Enter inserts a newline and the box keeps focus.
    EXPECT_TRUE(box->hasFocus());
}

}  // namespace
}  // namespace brevora
