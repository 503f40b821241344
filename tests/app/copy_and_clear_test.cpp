/*
 * Tests the copy-and-clear command of the start window. Clicking a page's copy button puts that
 * page's result text on the clipboard and empties both of the page's fields. The button is then
 * greyed with a success or failure caption for a delay, and afterwards it gets its ready caption
 * back. The click returns only after the delay, so checks of the greyed state are queued with
 * during_next_delay before the click. The delay runs that callback, which can also click, type or
 * switch pages itself. SetUp seeds the clipboard with "before", so a copy that never happened
 * stays visible.
 */
#include "app/copy_and_clear.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window_design.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window_toolkit.h"
#include "tests/app/window_driver.h"
#include "tests/platform/ui/without_descriptors.h"
#include "tests/support/gbk.h"

namespace brevora {
namespace {

using test::click;
using test::find;
using test::show_page;
using test::type_into;

// Runs `action` from inside the next copy delay: it is queued now and handled by the first
// round of event processing, which the delay does after the copy and the clearing.
void during_next_delay(std::function<void()> action) {
    // A zero interval fires at the first round of event processing, so nothing between this call
    // and the click may process events, or the action would run before the copy.
    QTimer::singleShot(0, std::move(action));
}

Text text_of(std::string_view box) {
    return read_control_property(box, TextProperty::text);
}

Text caption_of(std::string_view button) {
    return read_control_property(button, TextProperty::caption);
}

bool disabled(std::string_view button) {
    return read_control_property(button, StateProperty::disabled);
}

// Captions read back through read_control_property compare equal to GBK bytes, so the expected
// captions are encoded the same way.
const std::string kReady = test::gbk("一键复制并清空");
const std::string kCopied = test::gbk("复制成功");
const std::string kFailed = test::gbk("复制失败");

// The idle state: the ready caption on an enabled button.
void expect_ready(std::string_view button) {
    EXPECT_EQ(caption_of(button), kReady);
    EXPECT_FALSE(disabled(button));
}

// The state during the delay: the given caption on a greyed button.
void expect_showing(std::string_view button, const std::string& caption) {
    EXPECT_EQ(caption_of(button), caption);
    EXPECT_TRUE(disabled(button));
}

class CopyAndClearTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_start_window(main_window_design(), main_window_bindings()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
        // AFailedCopyKeepsTheFieldsAndSaysSo relies on this value to show that the clipboard was
        // left untouched.
        write_clipboard_text("before");
    }
};

struct PageCase {
    const char* name;
    int page;
    std::string_view button;
    std::string_view input;
    std::string_view result;
    QString typed;  // typed by hand into the result field
    // The bytes expected on the clipboard, in GBK like the captions; for the Chinese row they
    // differ from the UTF-8 in `typed`.
    std::string pasted;
};

TEST_F(CopyAndClearTest, CopiesTheResultEmptiesBothFieldsAndShowsSuccess) {
    // The first two rows cover each page's button with its own input and result fields. The empty
    // row expects the clipboard to become "" rather than stay "before", and still expects the
    // success caption.
    const PageCase cases[] = {
        {"short link", 0, controls::kCopy, controls::kLongUrl, controls::kShortUrl,
         QStringLiteral("http://t.test/Ab3"), "http://t.test/Ab3"},
        {"chinese typed by hand", 1, controls::kCopy1, controls::kShortLink, controls::kLongAddress,
         QString::fromUtf8("http://例子.test/短网址"), test::gbk("http://例子.test/短网址")},
        {"empty result", 0, controls::kCopy, controls::kLongUrl, controls::kShortUrl, {}, ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads the window again, so the emptied fields and caption state of one case do
        // not carry into the next.
        ASSERT_TRUE(load_start_window(main_window_design(), main_window_bindings()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(start_window()));
        show_page(c.page);
        // Only the emptying of the input field is checked, so its text is fixed and does not
        // depend on the row.
        write_control_property(c.input, TextProperty::text, "http://long.test/a");
        type_into(c.result, c.typed);

        // Checked after the click, so the expectations inside the callback cannot pass by never
        // running.
        bool checked_during_delay = false;
        during_next_delay([&] {
            checked_during_delay = true;
            EXPECT_EQ(read_clipboard_text(), c.pasted);
            EXPECT_EQ(text_of(c.input), "");
            EXPECT_EQ(text_of(c.result), "");
            expect_showing(c.button, kCopied);
        });
        click(c.button);

        EXPECT_TRUE(checked_during_delay);
        // By now the delay has ended: the copy and the emptied fields remain, and the button is
        // ready again.
        EXPECT_EQ(read_clipboard_text(), c.pasted);
        EXPECT_EQ(text_of(c.input), "");
        EXPECT_EQ(text_of(c.result), "");
        expect_ready(c.button);
    }
}

// The delay greys the button, but the rest of the window keeps handling events while it runs.
TEST_F(CopyAndClearTest, TheGreyedButtonIgnoresClicksWhileTheWindowStaysUsable) {
    write_control_property(controls::kShortUrl, TextProperty::text, "first");
    during_next_delay([] {
        write_control_property(controls::kShortUrl, TextProperty::text, "second");
        click(controls::kCopy);  // greyed: ignored
        // The ignored click neither copied "second" nor cleared it from the field.
        EXPECT_EQ(read_clipboard_text(), "first");
        EXPECT_EQ(text_of(controls::kShortUrl), "second");

        // Typing into the emptied fields and switching pages still work.
        type_into(controls::kLongUrl, QStringLiteral("typed"));
        show_page(1);
        EXPECT_TRUE(find(controls::kCopy1)->isVisible());
    });
    click(controls::kCopy);

    // Clearing happened before the callback ran, so text written during the delay survives it.
    EXPECT_EQ(read_clipboard_text(), "first");
    EXPECT_EQ(text_of(controls::kShortUrl), "second");
    EXPECT_EQ(text_of(controls::kLongUrl), "typed");
    expect_ready(controls::kCopy);
}

// Clicking the second page's button during the first delay starts a second copy-and-clear whose
// delay runs inside the first one's.
TEST_F(CopyAndClearTest, TheOtherPagesButtonRunsNestedInTheDelay) {
    std::vector<std::string> steps;
    write_control_property(controls::kShortUrl, TextProperty::text, "outer");
    write_control_property(controls::kLongAddress, TextProperty::text, "inner");
    during_next_delay([&] {
        steps.push_back("outer delay");
        // The inner click goes to the second page's button, so that page is shown first.
        show_page(1);
        during_next_delay([&] {
            steps.push_back("inner delay");
            EXPECT_EQ(read_clipboard_text(), "inner");
            // Both buttons are greyed at once while the inner delay runs.
            expect_showing(controls::kCopy1, kCopied);
            expect_showing(controls::kCopy, kCopied);
        });
        click(controls::kCopy1);
        steps.push_back("inner returned");
        // The outer delay has run out meanwhile, yet its handler is still held up here.
        expect_ready(controls::kCopy1);
        expect_showing(controls::kCopy, kCopied);
    });
    click(controls::kCopy);
    steps.push_back("outer returned");

    // The inner click returns before the outer one, so the delays unwind innermost first.
    EXPECT_EQ(steps, (std::vector<std::string>{"outer delay", "inner delay", "inner returned",
                                               "outer returned"}));
    // The inner copy ran last and overwrote the outer one's clipboard text, and each copy emptied
    // its own page's fields.
    EXPECT_EQ(read_clipboard_text(), "inner");
    EXPECT_EQ(text_of(controls::kShortUrl), "");
    EXPECT_EQ(text_of(controls::kLongAddress), "");
    expect_ready(controls::kCopy);
}

TEST_F(CopyAndClearTest, AFailedCopyKeepsTheFieldsAndSaysSo) {
    write_control_property(controls::kLongUrl, TextProperty::text, "http://long.test/a");
    write_control_property(controls::kShortUrl, TextProperty::text, "http://t.test/Ab3");
    bool checked_during_delay = false;
    during_next_delay([&] {
        checked_during_delay = true;
        expect_showing(controls::kCopy, kFailed);
        EXPECT_EQ(text_of(controls::kLongUrl), "http://long.test/a");
        EXPECT_EQ(text_of(controls::kShortUrl), "http://t.test/Ab3");
    });
    // The second argument stands in for the clipboard writer; one that returns false makes the
    // command show kFailed and leave both fields as they were.
    copy_and_clear(CopyPage::generate, [](std::string_view) { return false; });

    EXPECT_TRUE(checked_during_delay);
    EXPECT_EQ(read_clipboard_text(), "before");
    EXPECT_EQ(text_of(controls::kLongUrl), "http://long.test/a");
    EXPECT_EQ(text_of(controls::kShortUrl), "http://t.test/Ab3");
    expect_ready(controls::kCopy);
}

TEST_F(CopyAndClearTest, ClosingTheWindowDuringTheDelayEndsTheLoopAfterTheHandler) {
    write_control_property(controls::kShortUrl, TextProperty::text, "link");
    // The click is made from inside the running main loop, so closing the window during the delay
    // can end that loop; run_message_loop returns only once this has happened.
    QTimer::singleShot(0, [] {
        during_next_delay([] { start_window()->close(); });
        click(controls::kCopy);
    });
    run_message_loop();
    // The handler ran to its end before the loop let go.
    expect_ready(controls::kCopy);
    EXPECT_EQ(read_clipboard_text(), "link");
}

TEST_F(CopyAndClearTest, WithoutATimerTheButtonComesBackAtOnce) {
    write_control_property(controls::kShortUrl, TextProperty::text, "link");
    // With no new descriptors, the button is expected back in its ready state by the time
    // copy_and_clear returns.
    test::without_new_descriptors([] { copy_and_clear(CopyPage::generate); });

    // Whether the clipboard took the text depends on the platform without descriptors;
    // the button is back either way.
    expect_ready(controls::kCopy);
}

}  // namespace
}  // namespace brevora
