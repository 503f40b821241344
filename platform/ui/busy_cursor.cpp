/*
 * Pushes a wait cursor onto Qt's override-cursor stack on construction and pops it on destruction;
 * showing looks only at the cursor on top.
 */
#include "platform/ui/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace brevora {

BusyCursor::BusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

bool BusyCursor::showing() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

}  // namespace brevora
