#include "platform/charset/unicode.h"

#include <algorithm>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "platform/charset/ascii.h"

namespace brevora {
namespace {

std::u16string to_u16string(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

}  // namespace

std::string unicode_to_utf8(std::u16string_view text) {
    // Addresses and header lines are nearly always ASCII, converted many times per request:
    // those need no trip through QString.
    if (is_ascii(text)) {
        std::string ascii(text.size(), '\0');
        std::transform(text.begin(), text.end(), ascii.begin(),
                       [](char16_t c) { return static_cast<char>(c); });
        return ascii;
    }
    const QByteArray utf8 =
        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::u16string utf8_to_unicode(std::string_view utf8) {
    if (is_ascii(utf8)) {  // host names and paths: as above
        return std::u16string(utf8.begin(), utf8.end());
    }
    return to_u16string(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// Qt's decoder is several times faster than iconv on the mostly ASCII text the program
// reads, and no slower on Chinese text.
std::optional<std::u16string> strict_utf8_to_unicode(std::string_view bytes, ByteOrderMark mark) {
    const auto flags =
        mark == ByteOrderMark::keep
            ? QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless
            : QStringConverter::Flags(QStringConverter::Flag::Stateless);
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    const QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return to_u16string(text);
}

}  // namespace brevora
