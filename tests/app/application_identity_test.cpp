// What the program tells the desktop about itself, and where its window icon comes from.

#include "app/application_identity.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace brevora {
namespace {

// Points the icon theme at a folder of the test's own for one test, and back afterwards.
class IconThemeScope {
public:
    explicit IconThemeScope(const QString& search_path)
        : name_(QIcon::themeName()), paths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths({search_path});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~IconThemeScope() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }
    IconThemeScope(const IconThemeScope&) = delete;
    IconThemeScope& operator=(const IconThemeScope&) = delete;

private:
    QString name_;
    QStringList paths_;
};

bool write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TEST(ApplicationIdentityTest, NamesTheWindowClassAndTheDesktopEntry) {
    set_application_identity();
    // The window class; the desktop entry's StartupWMClass names it.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Brevora"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.brevora.Brevora"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST(ApplicationIdentityTest, WithoutAnInstalledIconTheCompiledInOneServesInEverySize) {
    QTemporaryDir empty_theme;
    ASSERT_TRUE(empty_theme.isValid());
    const IconThemeScope theme(empty_theme.path());

    const QIcon icon = application_icon();
    EXPECT_TRUE(icon.name().isEmpty()) << icon.name().toStdString();
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize size : {QSize(48, 48), QSize(128, 128), QSize(256, 256)}) {
        EXPECT_TRUE(sizes.contains(size)) << size.width();
    }
}

TEST(ApplicationIdentityTest, AnInstalledIconComesFromTheIconTheme) {
    QTemporaryDir icons;
    ASSERT_TRUE(icons.isValid());
    const QDir root(icons.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("hicolor/48x48/apps")));
    ASSERT_TRUE(write_file(root.filePath(QStringLiteral("hicolor/index.theme")),
                           "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                           "[48x48/apps]\nSize=48\nType=Fixed\n"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(":/icons/48/io.github.brevora.Brevora.png"),
        root.filePath(QStringLiteral("hicolor/48x48/apps/io.github.brevora.Brevora.png"))));
    const IconThemeScope theme(icons.path());

    EXPECT_EQ(application_icon().name(), QStringLiteral("io.github.brevora.Brevora"));
}

}  // namespace
}  // namespace brevora
