#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

// Drives the start window the way a user does: clicks, typing and page changes go through
// Qt's event system, not through the toolkit's property calls.
namespace brevora::test {

// Builds a fresh main window and waits until it shows; false when it does not.
bool show_main_window();

// The start window's control with this design name.
QWidget* find(std::string_view name);

// Types ASCII through the keyboard and everything else through an input method.
void type_into(std::string_view box, const QString& text);

void click(std::string_view button);

// Brings page 0 ("短网址生成") or 1 ("短网址解析") to the front by clicking its tab.
void show_page(int page);

}  // namespace brevora::test
