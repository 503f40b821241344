#include "platform/ui/application_identity.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace brevora {
namespace {

// Looking an icon up reads the whole theme description (hicolor's alone lists hundreds of
// folders): it takes longer than building and showing the window.
std::optional<QIcon> theme_icon(const QString& name) {
    if (!QIcon::hasThemeIcon(name)) {
        return std::nullopt;
    }
    return QIcon::fromTheme(name);
}

// Watches a window for its first paint, then looks the theme icon up from the event loop,
// once the painted window has gone to the screen. A child of the window: it goes with it.
class ThemeIconAfterPaint : public QObject {
public:
    explicit ThemeIconAfterPaint(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                adopt_theme_icon();
                deleteLater();
            });
        }
        return false;
    }
};

}  // namespace

QIcon icon_of(std::span<const IconImage> images) {
    QIcon icon;
    for (const IconImage& image : images) {
        // The image only borrows the pixels, which live as long as the program.
        const QImage pixels(reinterpret_cast<const uchar*>(image.pixels), image.side, image.side,
                            QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

QIcon application_icon(const ApplicationIdentity& identity) {
    if (std::optional<QIcon> icon = theme_icon(QLatin1String(identity.id))) {
        return *icon;
    }
    return icon_of(identity.icon);
}

void set_application_identity(const ApplicationIdentity& identity) {
    QCoreApplication::setApplicationName(QLatin1String(identity.name));
    QCoreApplication::setApplicationVersion(QLatin1String(identity.version));
    QGuiApplication::setDesktopFileName(QLatin1String(identity.id));
    QApplication::setWindowIcon(icon_of(identity.icon));
}

void adopt_theme_icon() {
    if (std::optional<QIcon> icon = theme_icon(QGuiApplication::desktopFileName())) {
        QApplication::setWindowIcon(*icon);
    }
}

void adopt_theme_icon_after_first_paint(QWidget* window) {
    if (window != nullptr) {
        new ThemeIconAfterPaint(window);
    }
}

}  // namespace brevora
