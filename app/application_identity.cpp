#include "app/application_identity.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>

namespace brevora {
namespace {

QIcon compiled_in_icon() {
    QIcon icon;
    for (const char* size : {"48", "128", "256"}) {
        icon.addFile(QStringLiteral(":/icons/%1/%2.png")
                         .arg(QLatin1String(size), QLatin1String(kApplicationId)));
    }
    return icon;
}

}  // namespace

QIcon application_icon() {
    const QString name = QLatin1String(kApplicationId);
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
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
