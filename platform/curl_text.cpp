/*
 * Converts between UTF-16 and UTF-8 through QString, and decodes a response head line by line.
 */
#include "platform/curl_text.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "platform/codepage.h"

namespace brevora::curl {

std::string to_utf8(std::u16string_view text) {
    const QByteArray utf8 = QString::fromUtf16(text.data(), qsizetype(text.size())).toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::u16string from_utf8(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          std::size_t(text.size()));
}

std::u16string decode_header_text(std::string_view head) {
    std::u16string text;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        const std::string_view line =
            end == std::string_view::npos ? head : head.substr(0, end + 1);
        head.remove_prefix(line.size());

        // Each line gets a fresh stateless decoder: a line that is valid UTF-8 is taken as such
        // and any other goes through text_to_unicode, so one bad line does not change how the
        // others decode.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = utf8(QByteArrayView(line.data(), qsizetype(line.size())));
        if (utf8.hasError()) {
            text += text_to_unicode(line);
        } else {
            text.append(reinterpret_cast<const char16_t*>(decoded.utf16()),
                        std::size_t(decoded.size()));
        }
    }
    return text;
}

std::string_view header_lines(std::string_view head) {
    const std::size_t end = head.find('\n');
    // Everything after the first line, the status line; a head without a line feed has no header
    // lines.
    return end == std::string_view::npos ? std::string_view{} : head.substr(end + 1);
}

}  // namespace brevora::curl
