#pragma once

#include <QIcon>

#include <cstdint>
#include <span>

class QWidget;

namespace brevora {

// One size of an icon: side × side premultiplied ARGB values, row by row, in the host's
// byte order (QImage::Format_ARGB32_Premultiplied).
struct IconImage {
    int side;
    const std::uint32_t* pixels;
};

// What the desktop knows a program by. The desktop entry and the icon are named after id;
// the window class is name, which the desktop entry's StartupWMClass names, so a dock or
// task bar groups the window under the entry.
struct ApplicationIdentity {
    const char* id;
    const char* name;
    const char* version;
    std::span<const IconImage> icon;  // compiled in, every size, smallest first
};

// The images as one icon; the pixels are borrowed, so they must live as long as the program.
QIcon icon_of(std::span<const IconImage> images);

// The window icon: the one installed in the icon theme under the identity's id, or the
// compiled-in one when the program runs where it was built.
QIcon application_icon(const ApplicationIdentity& identity);

// Gives the application its name, version, desktop file name and, to start with, the
// compiled-in window icon. Call it after the application object is made and before the
// first window is: the window system takes the window class from the name when the first
// window is created.
void set_application_identity(const ApplicationIdentity& identity);

// Gives the windows the icon theme's icon named after the desktop file name, when the
// theme has one. Looking it up takes longer than building and showing the window.
void adopt_theme_icon();

// Calls adopt_theme_icon from the event loop once `window` has been painted for the first
// time, so that the window is on the screen, drawn, before the look-up starts.
void adopt_theme_icon_after_first_paint(QWidget* window);

}  // namespace brevora
