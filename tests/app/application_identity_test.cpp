// What the program tells the desktop about itself, and where its window icon comes from.

#include "app/application_identity.h"

#include "app/compiled_in_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

namespace brevora {
namespace {

// The icons data/ renders, from which the compiled-in pixels are made.
QString rendered_icon(int side) {
    return QStringLiteral(BREVORA_RENDERED_ICONS "/%1/io.github.brevora.Brevora.png").arg(side);
}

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

// Makes `root` an icon theme folder whose hicolor theme holds our 48-pixel icon, as an
// installation puts it there, or holds nothing at all.
bool make_theme(const QString& root, bool with_our_icon) {
    const QDir dir(root);
    if (!with_our_icon) {
        return true;
    }
    return dir.mkpath(QStringLiteral("hicolor/48x48/apps")) &&
           write_file(dir.filePath(QStringLiteral("hicolor/index.theme")),
                      "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                      "[48x48/apps]\nSize=48\nType=Fixed\n") &&
           QFile::copy(rendered_icon(48),
                       dir.filePath(QStringLiteral("hicolor/48x48/apps/"
                                                   "io.github.brevora.Brevora.png")));
}

// Runs window events until the application's icon has the theme name `name`, or the time
// is up.
bool wait_for_icon_name(const QString& name, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (QApplication::windowIcon().name() != name && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return QApplication::windowIcon().name() == name;
}

TEST(ApplicationIdentityTest, NamesTheWindowClassAndTheDesktopEntry) {
    set_application_identity(application_identity());
    // The window class; the desktop entry's StartupWMClass names it.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Brevora"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.brevora.Brevora"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST(ApplicationIdentityTest, CompiledInIconHasTheRenderedPixelsInEverySize) {
    const QIcon icon = icon_of(compiled_in_icon_images());
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{QSize(48, 48), QSize(128, 128), QSize(256, 256)}));
    for (const int side : {48, 128, 256}) {
        SCOPED_TRACE(side);
        // Compared premultiplied, the form a pixmap keeps whichever way it was made.
        const QImage rendered =
            QImage(rendered_icon(side)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(rendered.size(), QSize(side, side));
        EXPECT_EQ(icon.pixmap(QSize(side, side))
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  rendered);
    }
}

TEST(ApplicationIdentityTest, WithoutAnInstalledIconTheCompiledInOneServesInEverySize) {
    QTemporaryDir empty_theme;
    ASSERT_TRUE(empty_theme.isValid());
    const IconThemeScope theme(empty_theme.path());

    const QIcon icon = application_icon(application_identity());
    EXPECT_TRUE(icon.name().isEmpty()) << icon.name().toStdString();
    const QList<QSize> sizes = icon.availableSizes();
    for (const QSize size : {QSize(48, 48), QSize(128, 128), QSize(256, 256)}) {
        EXPECT_TRUE(sizes.contains(size)) << size.width();
    }
}

TEST(ApplicationIdentityTest, AnInstalledIconComesFromTheIconTheme) {
    QTemporaryDir icons;
    ASSERT_TRUE(icons.isValid());
    ASSERT_TRUE(make_theme(icons.path(), true));
    const IconThemeScope theme(icons.path());

    EXPECT_EQ(application_icon(application_identity()).name(),
              QStringLiteral("io.github.brevora.Brevora"));
}

// The window starts with the compiled-in icon whatever the theme holds (the theme is not
// even looked at), and takes the theme's when asked to, if the theme has one.
TEST(ApplicationIdentityTest, StartsWithTheCompiledInIconAndAdoptsTheThemeIcon) {
    struct Row {
        bool theme_has_icon;
        const char* icon_name_adopted;
    };
    const Row rows[] = {
        {true, "io.github.brevora.Brevora"},
        {false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.theme_has_icon);
        QTemporaryDir icons;
        ASSERT_TRUE(icons.isValid());
        ASSERT_TRUE(make_theme(icons.path(), row.theme_has_icon));
        const IconThemeScope theme(icons.path());

        set_application_identity(application_identity());
        EXPECT_TRUE(QApplication::windowIcon().name().isEmpty());
        EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 3);
        adopt_theme_icon();
        EXPECT_EQ(QApplication::windowIcon().name(), QLatin1String(row.icon_name_adopted));
        EXPECT_FALSE(QApplication::windowIcon().isNull());
    }
}

TEST(ApplicationIdentityTest, AdoptsTheThemeIconOnlyOnceTheWindowHasBeenPainted) {
    QTemporaryDir icons;
    ASSERT_TRUE(icons.isValid());
    ASSERT_TRUE(make_theme(icons.path(), true));
    const IconThemeScope theme(icons.path());
    set_application_identity(application_identity());
    QWidget window;
    adopt_theme_icon_after_first_paint(&window);

    // Not shown, so never painted: the compiled-in icon stays.
    EXPECT_FALSE(wait_for_icon_name(QStringLiteral("io.github.brevora.Brevora"), 300));
    window.show();
    EXPECT_TRUE(wait_for_icon_name(QStringLiteral("io.github.brevora.Brevora"), 5000));
}

}  // namespace
}  // namespace brevora
