/*
 * Converts between the program's Text and the Unicode text Qt's clipboard holds, through
 * text_to_unicode and unicode_to_text. Both calls report failure when no application object
 * exists, because Qt has no clipboard then.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/charset/codepage.h"

namespace brevora {
namespace {

QClipboard* system_clipboard() {
    return QGuiApplication::instance() == nullptr ? nullptr : QGuiApplication::clipboard();
}

}  // namespace

bool write_clipboard_text(std::string_view text) {
    QClipboard* clipboard = system_clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    // find gives npos when there is no NUL, and substr then keeps the whole text.
    const QString unicode =
        QString::fromStdU16String(text_to_unicode(text.substr(0, text.find('\0'))));
    clipboard->setText(unicode, QClipboard::Clipboard);
    // Reading the content back tells whether the write took.
    const QMimeData* held = clipboard->mimeData(QClipboard::Clipboard);
    return held != nullptr && held->hasText() && held->text() == unicode;
}

std::optional<Text> read_clipboard_text() {
    const QClipboard* clipboard = system_clipboard();
    const QMimeData* held =
        clipboard == nullptr ? nullptr : clipboard->mimeData(QClipboard::Clipboard);
    if (held == nullptr || !held->hasText()) {
        return std::nullopt;
    }
    return unicode_to_text(held->text().toStdU16String());
}

}  // namespace brevora
