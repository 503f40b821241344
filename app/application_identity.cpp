#include "app/application_identity.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

#include "app/compiled_in_icon.h"

namespace brevora {
namespace {

std::optional<QIcon> theme_icon() {
    const QString name = QLatin1String(kApplicationId);
    if (!QIcon::hasThemeIcon(name)) {
        return std::nullopt;
    }
    return QIcon::fromTheme(name);
}

}  // namespace

QIcon compiled_in_icon() {
    QIcon icon;
    for (const IconImage& image : compiled_in_icon_images()) {
        // The image only borrows the pixels, which live as long as the program.
        const QImage pixels(reinterpret_cast<const uchar*>(image.pixels), image.side, image.side,
                            QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

QIcon application_icon() {
    if (std::optional<QIcon> icon = theme_icon()) {
        return *icon;
    }
    return compiled_in_icon();
}

void set_application_identity() {
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVORA_VERSION));
    QGuiApplication::setDesktopFileName(QLatin1String(kApplicationId));
    QApplication::setWindowIcon(application_icon());
}

}  // namespace brevora
