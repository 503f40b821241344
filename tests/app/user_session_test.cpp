// A user's whole session with the real program on a virtual X display: each service
// shortens a typed address, each result is copied, and the Sina link is resolved again.
// The services are local servers reached by their real host names inside private network
// and mount namespaces; what the user gets is read from the system clipboard.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>

#include "tests/app/isolated_program.h"

namespace brevora::test {
namespace {

const QString kLongAddress =
    QStringLiteral("https://www.example.com/新闻/2026/科技创新?来源=微博&lang=zh-CN");
// kLongAddress percent-encoded as UTF-8, with only letters, digits, "-" and "." kept.
constexpr std::string_view kEncoded =
    "https%3A%2F%2Fwww.example.com%2F%E6%96%B0%E9%97%BB%2F2026%2F%E7%A7%91%E6%8A%80%E5%88%9B"
    "%E6%96%B0%3F%E6%9D%A5%E6%BA%90%3D%E5%BE%AE%E5%8D%9A%26lang%3Dzh-CN";
// Where the Sina link leads: kLongAddress as a browser sends it.
constexpr std::string_view kSinaTarget =
    "https://www.example.com/%E6%96%B0%E9%97%BB/2026/%E7%A7%91%E6%8A%80%E5%88%9B%E6%96%B0"
    "?%E6%9D%A5%E6%BA%90=%E5%BE%AE%E5%8D%9A&lang=zh-CN";
constexpr std::string_view kSecondTarget = "https://www.example.com/about";

class UserSessionTest : public IsolatedProgramTest {
protected:
    // Copies a page's result; the clipboard must then hold `expected`. An empty text shows
    // that the copy before had emptied the result field.
    void copy_expecting(Point copy_button, std::string_view expected) {
        clipboard_ = brevora_->copy_with(copy_button, clipboard_);
        ASSERT_TRUE(clipboard_.has_value()) << "nothing new came to the clipboard";
        EXPECT_EQ(clipboard_->toStdString(), expected);
    }

    // Pastes the long address, copied elsewhere (in a browser, say). Typing Chinese with
    // xdotool would race the program's reading of the keyboard map, which xdotool changes
    // for each such character.
    void paste_long_address() {
        ASSERT_TRUE(display_->set_clipboard(kLongAddress));
        clipboard_ = kLongAddress;
        ASSERT_TRUE(brevora_->click(at::kLongUrl));
        ASSERT_TRUE(brevora_->press(QStringLiteral("ctrl+v")));
    }

    // Picks a service and generates; the request the service then got.
    std::optional<Request> generate(Point service, const TestServer& server,
                                    std::string_view path) {
        if (!brevora_->click(service) || !brevora_->click(at::kGenerate)) {
            return std::nullopt;
        }
        return LocalServices::wait_for_request(server, path);
    }

    // Saves the window when a screenshot directory is named (scripts/screenshots.sh). The
    // program owns the clipboard and answers for it only from its event loop, so once the
    // clipboard has been read the last command has written its result.
    void screenshot(const char* name) {
        const QString directory = QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("BREVORA_SCREENSHOT_DIR"));
        if (directory.isEmpty()) {
            return;
        }
        ASSERT_TRUE(display_->clipboard().has_value());
        EXPECT_TRUE(brevora_->screenshot(QDir(directory).filePath(QString::fromLatin1(name))));
    }

    std::optional<QString> clipboard_;
};

TEST_F(UserSessionTest, ShortensWithEachServiceCopiesAndResolves) {
    if (!inside_isolated_network()) {
        return run_current_test_isolated(kProgramsForSessions, std::chrono::minutes(4));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    LocalServices& services = *services_;
    services.add_short_link("/A6Ab12Cd", std::string(kSinaTarget));
    services.add_short_link("/Qw8Rt", std::string(kSecondTarget));

    // Each generate sends exactly the pasted address, so each copy emptied the address box.
    // The user also copies the pasted address inside the program, so the program owns the
    // clipboard when the screenshot is taken.
    ASSERT_NO_FATAL_FAILURE(paste_long_address());
    ASSERT_TRUE(brevora_->press(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(brevora_->press(QStringLiteral("ctrl+c")));
    const std::optional<Request> tencent = generate(at::kTencent, services.web(), "/gettiny");
    ASSERT_TRUE(tencent.has_value()) << "the Tencent service got no request";
    EXPECT_EQ(tencent->target, "/gettiny?url=" + std::string(kEncoded));
    EXPECT_EQ(tencent->header("Host"), "sa.sogou.com");
    ASSERT_NO_FATAL_FAILURE(screenshot("screenshot-generate.png"));
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy, kTencentLink));
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy, ""));  // the result field was emptied

    ASSERT_NO_FATAL_FAILURE(paste_long_address());
    const std::optional<Request> keyed = generate(at::kKeyed, services.web(), "/api.htm");
    ASSERT_TRUE(keyed.has_value()) << "the keyed service got no request";
    EXPECT_EQ(keyed->target,
              "/api.htm?format=json&key=9c4e1ab07d3f58e26b0ca4f1@e3a8c05d7b21f964ac0e5d8b2f7a61c3"
              "&expireDate=2030-03-31&url=" +
                  std::string(kEncoded));
    EXPECT_EQ(keyed->header("Host"), "suo.im");
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy, kKeyedLink));
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy, ""));  // the result field was emptied

    ASSERT_NO_FATAL_FAILURE(paste_long_address());
    const std::optional<Request> sina = generate(at::kSina, services.weibo(), "/share/share.php");
    ASSERT_TRUE(sina.has_value()) << "the Sina service got no request";
    EXPECT_EQ(sina->target, "/share/share.php?url=" + std::string(kEncoded) + "&title=Hello" +
                                std::string(kEncoded));
    EXPECT_EQ(sina->header("Host"), "service.weibo.com");
    clipboard_ = brevora_->copy_pumped_result(at::kCopy, clipboard_);
    EXPECT_EQ(clipboard_, QString::fromUtf8(kSinaLink.data()));

    // The user pastes the Sina link on the other page and resolves it.
    ASSERT_TRUE(brevora_->click(at::kResolveTab));
    ASSERT_TRUE(brevora_->click(at::kShortLink));
    ASSERT_TRUE(brevora_->press(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(brevora_->click(at::kResolve));
    const std::optional<Request> resolved =
        LocalServices::wait_for_request(services.web(), "/A6Ab12Cd");
    ASSERT_TRUE(resolved.has_value()) << "the short link was not requested";
    EXPECT_EQ(resolved->target, "/A6Ab12Cd");
    EXPECT_EQ(resolved->header("Host"), "t.cn");
    ASSERT_NO_FATAL_FAILURE(screenshot("screenshot-resolve.png"));
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy1, kSinaTarget));
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy1, ""));

    // The short-link box was emptied too: the next link is sent alone.
    ASSERT_TRUE(brevora_->click(at::kShortLink));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.cn/Qw8Rt")));
    ASSERT_TRUE(brevora_->click(at::kResolve));
    const std::optional<Request> second = LocalServices::wait_for_request(services.web(), "/Qw8Rt");
    ASSERT_TRUE(second.has_value()) << "the second short link was not requested";
    EXPECT_EQ(second->target, "/Qw8Rt");
    ASSERT_NO_FATAL_FAILURE(copy_expecting(at::kCopy1, kSecondTarget));

    close_with_escape();
}

}  // namespace
}  // namespace brevora::test
