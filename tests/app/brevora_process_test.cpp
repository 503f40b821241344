// The real program on a virtual X display, driven from outside with xdotool.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/app/program_driver.h"
#include "tests/support/skip.h"

namespace brevora::test {
namespace {

class BrevoraProcessTest : public testing::Test {
protected:
    void SetUp() override {
        if (const auto missing =
                first_missing({QStringLiteral("Xvfb"), QStringLiteral("xdotool")})) {
            BREVORA_SKIP() << "needs " << missing->toStdString();
        }
        display_.emplace();
        ASSERT_FALSE(display_->name().isEmpty()) << "Xvfb did not start";
        brevora_.emplace(*display_, QStringLiteral(BREVORA_PROGRAM));
        ASSERT_TRUE(brevora_->wait_for_window()) << "the window did not show";
    }

    void expect_clean_exit() {
        EXPECT_EQ(brevora_->wait_for_exit(), 0) << brevora_->output().toStdString();
    }

    std::optional<VirtualDisplay> display_;
    std::optional<ProgramWindow> brevora_;
};

TEST_F(BrevoraProcessTest, OpensCentredOnA1920By1080Screen) {
    const std::optional<QString> geometry =
        display_->xdotool({QStringLiteral("getwindowgeometry"), brevora_->window()});
    ASSERT_TRUE(geometry.has_value());
    // Without a window manager there is no frame: the outer rectangle is the window's.
    EXPECT_TRUE(geometry->contains(QRegularExpression(QStringLiteral("Position: 773,415\\b"))))
        << geometry->toStdString();
    EXPECT_TRUE(geometry->contains(QStringLiteral("Geometry: 373x250"))) << geometry->toStdString();
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, EscapeInAnEditBoxEndsTheProgram) {
    ASSERT_TRUE(brevora_->click(at::kLongUrl));  // multi-line
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://a.test/")));
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, EscapeInASingleLineBoxEndsTheProgram) {
    ASSERT_TRUE(brevora_->click(at::kShortUrl));
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, ClosingDuringACopyDelayEndsTheProgram) {
    ASSERT_TRUE(brevora_->click(at::kShortUrl));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.test/x")));
    ASSERT_TRUE(brevora_->click(at::kCopy));  // starts its 1.5-second delay
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

}  // namespace
}  // namespace brevora::test
