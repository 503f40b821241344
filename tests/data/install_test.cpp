// Brevora installed the way a package installs it: every file in place under a fresh prefix,
// and the installed program starts the way its desktop entry describes it and ends on Esc.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/app/program_driver.h"
#include "tests/support/skip.h"

namespace brevora::test {
namespace {

struct InstalledFile {
    const char* path;  // under the prefix
    int icon_size;     // the side of a raster icon, 0 for any other file
};

constexpr InstalledFile kInstalledFiles[] = {
    {"bin/brevora", 0},
    {"share/applications/io.github.brevora.Brevora.desktop", 0},
    {"share/icons/hicolor/scalable/apps/io.github.brevora.Brevora.svg", 0},
    {"share/icons/hicolor/48x48/apps/io.github.brevora.Brevora.png", 48},
    {"share/icons/hicolor/128x128/apps/io.github.brevora.Brevora.png", 128},
    {"share/icons/hicolor/256x256/apps/io.github.brevora.Brevora.png", 256},
    {"share/metainfo/io.github.brevora.Brevora.metainfo.xml", 0},
    {"share/man/man1/brevora.1.gz", 0},
    {"share/doc/brevora/copyright", 0},
    {"share/brevora/tracking-parameters.txt", 0},
    {"share/brevora/wrapper-links.txt", 0},
};

constexpr char kDesktopEntry[] = "share/applications/io.github.brevora.Brevora.desktop";

// The value of a key of the [Desktop Entry] group, or empty when the key is absent.
QString desktop_entry_value(const QString& file, const QString& key) {
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}

class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefix_.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(BREVORA_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(BREVORA_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix_.path()});
        ASSERT_TRUE(install.waitForFinished(60'000));
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    QString installed(const char* path) const { return QDir(prefix_.path()).filePath(path); }

    QTemporaryDir prefix_;
};

TEST_F(InstallTest, PutsEveryFileInPlace) {
    for (const InstalledFile& file : kInstalledFiles) {
        SCOPED_TRACE(file.path);
        const QFileInfo info(installed(file.path));
        EXPECT_TRUE(info.isFile());
        EXPECT_GT(info.size(), 0);
        if (file.icon_size != 0) {
            EXPECT_EQ(QImageReader(info.filePath()).size(), QSize(file.icon_size, file.icon_size));
        }
    }
    EXPECT_TRUE(QFileInfo(installed("bin/brevora")).isExecutable());
}

#ifdef BREVORA_WITH_CLI
// The installed command-line program finds the lists --clean reads where they were
// installed: the run gets as far as its request (nothing listens on port 1).
TEST_F(InstallTest, InstalledCommandLineProgramFindsItsLists) {
    QProcess cli;
    cli.start(installed("bin/brevora-cli"), {QStringLiteral("resolve"), QStringLiteral("--clean"),
                                             QStringLiteral("http://127.0.0.1:1/?utm_source=x")});
    ASSERT_TRUE(cli.waitForFinished(60'000));
    const std::string err = cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.exitCode(), 1) << err;
    EXPECT_NE(err.find("could not connect"), std::string::npos) << err;
}
#endif

TEST_F(InstallTest, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
    const QString entry = installed(kDesktopEntry);
    EXPECT_EQ(desktop_entry_value(entry, QStringLiteral("Exec")), QStringLiteral("brevora"));
    EXPECT_EQ(desktop_entry_value(entry, QStringLiteral("Icon")),
              QStringLiteral("io.github.brevora.Brevora"));
    EXPECT_EQ(desktop_entry_value(entry, QStringLiteral("StartupWMClass")),
              QStringLiteral("Brevora"));
}

TEST_F(InstallTest, InstalledProgramShowsItsWindowClassAndIconAndEndsOnEscape) {
    if (const auto missing = first_missing(
            {QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xprop")})) {
        BREVORA_SKIP() << "needs " << missing->toStdString();
    }
    // The icon theme is looked up under the prefix first, as it would be under /usr.
    qputenv("XDG_DATA_DIRS", (prefix_.path() + QStringLiteral("/share:/usr/share")).toUtf8());
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    ProgramWindow brevora(display, installed("bin/brevora"));
    ASSERT_TRUE(brevora.wait_for_window()) << brevora.output().toStdString();

    const ToolRun wm_class =
        display.run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), brevora.window(), QStringLiteral("WM_CLASS")});
    ASSERT_TRUE(wm_class.ok);
    EXPECT_EQ(wm_class.output.trimmed(), QByteArray(R"(WM_CLASS(STRING) = "brevora", "Brevora")"));
    // What a dock does to find the window of a desktop entry.
    const std::optional<QString> by_class = display.xdotool(
        {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^Brevora$")});
    ASSERT_TRUE(by_class.has_value());
    EXPECT_TRUE(by_class->split(QLatin1Char('\n')).contains(brevora.window()));

    const ToolRun icon =
        display.run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), brevora.window(), QStringLiteral("_NET_WM_ICON")});
    ASSERT_TRUE(icon.ok);
    EXPECT_TRUE(icon.output.contains("Icon (48 x 48)"));

    ASSERT_TRUE(brevora.press(QStringLiteral("Escape")));
    EXPECT_EQ(brevora.wait_for_exit(), 0) << brevora.output().toStdString();
}

}  // namespace
}  // namespace brevora::test
