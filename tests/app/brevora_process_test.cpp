// The real program on a virtual X display, driven from outside with xdotool.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace {

constexpr int kTimeoutMs = 15000;

bool have(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// An Xvfb server with a 1920 × 1080 screen on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(kTimeoutMs)) {
            number += server_.readAllStandardOutput();
        }
        if (number.contains('\n')) {
            name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        }
    }
    ~VirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(kTimeoutMs)) {
            server_.kill();
            server_.waitForFinished(kTimeoutMs);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const QString& name() const { return name_; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs xdotool on this display; its output, or nullopt when it failed or hung.
    std::optional<QString> xdotool(const QStringList& arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(kTimeoutMs)) {
            tool.kill();
            tool.waitForFinished(kTimeoutMs);
            return std::nullopt;
        }
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

private:
    QProcess server_;
    QString name_;
};

class BrevoraProcessTest : public testing::Test {
protected:
    void SetUp() override {
        if (!have("Xvfb") || !have("xdotool")) {
            GTEST_SKIP() << "needs Xvfb and xdotool";
        }
        display_.emplace();
        ASSERT_FALSE(display_->name().isEmpty()) << "Xvfb did not start";
        program_.setProcessEnvironment(display_->environment());
        program_.start(QStringLiteral(BREVORA_PROGRAM), {});
        ASSERT_TRUE(program_.waitForStarted(kTimeoutMs));
        const std::optional<QString> found = display_->xdotool(
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), QStringLiteral("^Brevora$")});
        ASSERT_TRUE(found.has_value()) << "the window did not show";
        window_ = found->split(QLatin1Char('\n')).first();
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(kTimeoutMs);
        }
    }

    // A left click at a point of the window's client area.
    void click_at(int x, int y) {
        ASSERT_TRUE(display_->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                       window_, QString::number(x), QString::number(y),
                                       QStringLiteral("click"), QStringLiteral("1")}));
    }

    void press(const char* key) {
        ASSERT_TRUE(display_->xdotool({QStringLiteral("key"), QString::fromLatin1(key)}));
    }

    void expect_clean_exit() {
        ASSERT_TRUE(program_.waitForFinished(kTimeoutMs)) << "the program did not end";
        EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_.exitCode(), 0);
    }

    std::optional<VirtualDisplay> display_;
    QProcess program_;
    QString window_;
};

TEST_F(BrevoraProcessTest, OpensCentredOnA1920By1080Screen) {
    const std::optional<QString> geometry =
        display_->xdotool({QStringLiteral("getwindowgeometry"), window_});
    ASSERT_TRUE(geometry.has_value());
    // Without a window manager there is no frame: the outer rectangle is the window's.
    EXPECT_TRUE(geometry->contains(QRegularExpression(QStringLiteral("Position: 773,415\\b"))))
        << geometry->toStdString();
    EXPECT_TRUE(geometry->contains(QStringLiteral("Geometry: 373x250"))) << geometry->toStdString();
    press("Escape");
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, EscapeInAnEditBoxEndsTheProgram) {
    // 待生成的长网址 (multi-line); the tab control stands at the client area's corner.
    click_at(5 + 357 / 2, 24 + 100 / 2);
    ASSERT_TRUE(display_->xdotool({QStringLiteral("type"), QStringLiteral("http://a.test/")}));
    press("Escape");
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, EscapeInASingleLineBoxEndsTheProgram) {
    click_at(5 + 357 / 2, 150 + 32 / 2);  // 生成的短网址
    press("Escape");
    expect_clean_exit();
}

TEST_F(BrevoraProcessTest, ClosingDuringACopyDelayEndsTheProgram) {
    click_at(5 + 357 / 2, 150 + 32 / 2);  // 生成的短网址
    ASSERT_TRUE(display_->xdotool({QStringLiteral("type"), QStringLiteral("http://t.test/x")}));
    click_at(6 + 178 / 2, 185 + 32 / 2);  // 复制: starts its 1.5-second delay
    press("Escape");
    expect_clean_exit();
}

}  // namespace
