#pragma once

#include <QIcon>

class QWidget;

namespace brevora {

// What the desktop knows Brevora by. The desktop entry, the icon and the metainfo are all
// named after kApplicationId; the window class is kApplicationName, which the desktop
// entry's StartupWMClass names, so a dock or task bar groups the window under the entry.
inline constexpr char kApplicationId[] = BREVORA_APP_ID;
inline constexpr char kApplicationName[] = BREVORA_APP_NAME;

// The icon compiled into the program, in every size rendered; nothing is read or decoded.
QIcon compiled_in_icon();

// The window icon: the one installed in the icon theme, or the compiled-in copy when
// Brevora runs where it was built.
QIcon application_icon();

// Gives the application its name, version, desktop file name and, to start with, the
// compiled-in window icon. Call it after the application object is made and before the
// first window is: the window system takes the window class from the name when the first
// window is created.
void set_application_identity();

// Gives the windows the icon theme's icon instead, when the theme has one. Looking it up
// takes longer than building and showing the window.
void adopt_theme_icon();

// Calls adopt_theme_icon from the event loop once `window` has been painted for the first
// time, so that the window is on the screen, drawn, before the look-up starts.
void adopt_theme_icon_after_first_paint(QWidget* window);

}  // namespace brevora
