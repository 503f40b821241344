// The real program on a virtual X display, driven from outside with xdotool.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "tests/app/local_services.h"
#include "tests/app/program_driver.h"
#include "tests/support/skip.h"
#include "tests/support/test_server.h"

namespace brevora::test {
namespace {

// Each test skips unless Xvfb and xdotool are found, then starts a virtual display and the program
// on it and waits for its window.
class BrevoraProcessTest : public testing::Test {
protected:
    void SetUp() override {
        if (const auto missing =
                first_missing({QStringLiteral("Xvfb"), QStringLiteral("xdotool")})) {
            BREVORA_SKIP() << "needs " << missing->toStdString();
        }
        // The display is made first because the program window is built on it; being declared
        // after it, brevora_ is destroyed before display_.
        display_.emplace();
        ASSERT_FALSE(display_->name().isEmpty()) << "Xvfb did not start";
        brevora_.emplace(*display_, QStringLiteral(BREVORA_PROGRAM));
        ASSERT_TRUE(brevora_->wait_for_window()) << "the window did not show";
    }

    void expect_clean_exit() {
        EXPECT_EQ(brevora_->wait_for_exit(), 0) << brevora_->output().toStdString();
    }

    // The shared libraries of these names the program has loaded, by the file names its
    // memory maps show, separated by spaces.
    std::string loaded(const QStringList& names) const {
        // The window's process id comes from xdotool and is trimmed of the whitespace around it; a
        // missing id makes the path "/proc//maps", which the check below refuses along with an
        // unreadable file.
        const std::optional<QString> pid =
            display_->xdotool({QStringLiteral("getwindowpid"), brevora_->window()});
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid.value_or(QString()).trimmed()));
        if (!pid.has_value() || !maps.open(QIODevice::ReadOnly)) {
            return "(no memory maps)";
        }
        const QString text = QString::fromUtf8(maps.readAll());
        QStringList found;
        for (const QString& name : names) {
            // The slash requires the name to begin a path component, so a name inside a longer
            // file name does not count.
            if (text.contains(QLatin1Char('/') + name)) {
                found.append(name);
            }
        }
        // Names are listed in the order asked, not the order of the map, which the expected string
        // in the test relies on.
        return found.join(QLatin1Char(' ')).toStdString();
    }

    std::optional<VirtualDisplay> display_;
    std::optional<ProgramWindow> brevora_;
};

// Centred on 1920 by 1080, the 373 by 250 window sits at (1920-373)/2 = 773 (773.5 cut down) and
// (1080-250)/2 = 415.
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

// Esc comes while the copy button's delay is still running; the program must still end with status
// 0.
TEST_F(BrevoraProcessTest, ClosingDuringACopyDelayEndsTheProgram) {
    ASSERT_TRUE(brevora_->click(at::kShortUrl));
    ASSERT_TRUE(brevora_->type(QStringLiteral("http://t.test/x")));
    ASSERT_TRUE(brevora_->click(at::kCopy));  // starts its 1.5-second delay
    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

// libcurl and OpenSSL are not needed to show the window; they load with the program's HTTP
// module at the first request.
TEST_F(BrevoraProcessTest, LoadsTheNetworkLibrariesAtTheFirstRequest) {
    const QStringList libraries = {QStringLiteral("libbrevora-http.so"),
                                   QStringLiteral("libcurl.so.4"), QStringLiteral("libssl.so.3"),
                                   QStringLiteral("libcrypto.so.3")};
    // Before any request none of the four libraries is mapped, so the list is empty.
    EXPECT_EQ(loaded(libraries), "");

    TestServer server;
    // The test waits only for the redirect request to arrive, not for the resolve to show its
    // result, before looking at the maps again.
    server.route("/s", TestServer::reply("302 Found", "Location: http://a.test/long\r\n"));
    ASSERT_TRUE(brevora_->click(at::kResolveTab));
    ASSERT_TRUE(brevora_->click(at::kShortLink));
    ASSERT_TRUE(brevora_->type(QString::fromStdString(server.url("/s"))));
    ASSERT_TRUE(brevora_->click(at::kResolve));
    ASSERT_TRUE(LocalServices::wait_for_request(server, "/s").has_value());
    EXPECT_EQ(loaded(libraries), "libbrevora-http.so libcurl.so.4 libssl.so.3 libcrypto.so.3");

    ASSERT_TRUE(brevora_->press(QStringLiteral("Escape")));
    expect_clean_exit();
}

}  // namespace
}  // namespace brevora::test
