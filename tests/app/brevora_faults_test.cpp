// The real program under clicks it cannot take at once: while a request blocks the window
// and while a copy button shows its success. Whatever happens, it must not crash and must
// end with status 0 on Esc.

#include <gtest/gtest.h>

#include <thread>

#include "tests/app/isolated_program.h"

namespace brevora::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSlowTarget = "https://www.example.com/slow";
constexpr std::string_view kTarget = "https://www.example.com/news?id=2026";

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class BrevoraFaultsTest : public IsolatedProgramTest {
protected:
    void SetUp() override {
        if (inside_isolated_network()) {
            ASSERT_NO_FATAL_FAILURE(start());
            services_->add_short_link("/slow", std::string(kSlowTarget), 2s);
            services_->add_short_link("/A6Ab12Cd", std::string(kTarget));
        }
    }

    // Starts a resolve of http://t.cn/slow, which answers after two seconds, and returns once
    // the request has arrived: the window is then blocked.
    void start_slow_resolve() {
        ASSERT_TRUE(brevora_->click(at::kResolveTab));
        ASSERT_TRUE(brevora_->click(at::kShortLink));
        ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.cn/slow")));
        ASSERT_TRUE(brevora_->click(at::kResolve));
        ASSERT_TRUE(LocalServices::wait_for_request(services_->web(), "/slow").has_value());
    }
};

TEST_F(BrevoraFaultsTest, ClicksDuringABlockingRequestRunAfterIt) {
    if (!inside_isolated_network()) {
        return run_current_test_isolated(kProgramsForSessions, std::chrono::minutes(4));
    }
    ASSERT_NO_FATAL_FAILURE(start_slow_resolve());
    // All of this waits in the window's queue until the resolve has written its result.
    ASSERT_TRUE(brevora_->click(at::kCopy1));
    ASSERT_TRUE(brevora_->click(at::kGenerateTab));
    ASSERT_TRUE(brevora_->click(at::kLongUrl));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://q.test/x")));
    ASSERT_TRUE(brevora_->click(at::kGenerate));

    // The copy ran after the resolve, so it copied the resolved address.
    EXPECT_EQ(brevora_->wait_for_clipboard_change(std::nullopt), qt(kSlowTarget));
    const std::optional<Request> tencent =
        LocalServices::wait_for_request(services_->web(), "/gettiny");
    ASSERT_TRUE(tencent.has_value()) << "the queued generate did not run";
    EXPECT_EQ(tencent->target, "/gettiny?url=http%3A%2F%2Fq.test%2Fx");
    EXPECT_EQ(brevora_->copy_with(at::kCopy, qt(kSlowTarget)), qt(kTencentLink));
    ASSERT_NO_FATAL_FAILURE(close_with_escape());
}

TEST_F(BrevoraFaultsTest, EscapeDuringABlockingRequestEndsTheProgramAfterIt) {
    if (!inside_isolated_network()) {
        return run_current_test_isolated(kProgramsForSessions, std::chrono::minutes(4));
    }
    ASSERT_NO_FATAL_FAILURE(start_slow_resolve());
    ASSERT_NO_FATAL_FAILURE(close_with_escape(30s));
}

TEST_F(BrevoraFaultsTest, ClicksAndTypingDuringTheCopyDelay) {
    if (!inside_isolated_network()) {
        return run_current_test_isolated(kProgramsForSessions, std::chrono::minutes(4));
    }
    ASSERT_TRUE(brevora_->click(at::kLongUrl));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://q.test/x")));
    ASSERT_TRUE(brevora_->click(at::kGenerate));
    ASSERT_TRUE(LocalServices::wait_for_request(services_->web(), "/gettiny").has_value());
    // The clipboard is answered from inside the copy's delay, so the button is greyed now.
    std::optional<QString> clipboard = brevora_->copy_with(at::kCopy, std::nullopt);
    ASSERT_EQ(clipboard, qt(kTencentLink));

    // The greyed button ignores a click: copying again would put an empty text on the
    // clipboard, and the program answers the clipboard only after handling the click.
    ASSERT_TRUE(brevora_->click(at::kCopy));
    EXPECT_EQ(display_->clipboard(), qt(kTencentLink));
    // The other page works meanwhile: a resolve, then its own copy with a delay nested in
    // the first.
    ASSERT_TRUE(brevora_->click(at::kResolveTab));
    ASSERT_TRUE(brevora_->click(at::kShortLink));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.cn/A6Ab12Cd")));
    ASSERT_TRUE(brevora_->click(at::kResolve));
    ASSERT_TRUE(LocalServices::wait_for_request(services_->web(), "/A6Ab12Cd").has_value());
    ASSERT_TRUE(brevora_->click(at::kCopy1));
    EXPECT_EQ(brevora_->wait_for_clipboard_change(clipboard), qt(kTarget));
    // Typing into the emptied box and switching pages during the nested delays, then
    // closing the window before they end.
    ASSERT_TRUE(brevora_->click(at::kShortLink));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.cn/next")));
    ASSERT_TRUE(brevora_->click(at::kGenerateTab));
    ASSERT_NO_FATAL_FAILURE(close_with_escape());
}

}  // namespace
}  // namespace brevora::test
