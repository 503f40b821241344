#pragma once

#include <QString>

#include <string_view>

#include "platform/charset/text_types.h"
#include "platform/ui/window_toolkit.h"

class QWidget;

// The widgets a window design is built from, and Text as Qt shows it.
namespace brevora {

QString to_qstring(std::string_view text);
Text from_qstring(const QString& text);

// Multi-line boxes hold "\n" line breaks; a written "\r\n" is one break, not two.
QString without_carriage_returns(QString text);

// A new widget of the control's kind and captions, a child of `parent`; not yet named,
// placed or shown.
QWidget* make_control(const ControlDesign& control, QWidget* parent);

}  // namespace brevora
