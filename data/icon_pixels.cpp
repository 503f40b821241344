// Writes the pixels of the rendered icons as C++ source, so that the program carries its
// window icon ready to use: decoding PNGs when it starts would cost it a few milliseconds
// before its window can show, and would load Qt's image format plugins besides.
//
//   brevora_icon_pixels OUTPUT.cpp PNG...    each PNG square; sizes in the order given
//
// The pixels are premultiplied ARGB, the form a window icon's pixmap takes, written as
// 32-bit numbers so that the byte order is the host's. The PNGs are decoded by the same Qt
// as the program uses, so the icon the window shows is the one decoding would have given.
#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kValuesPerLine = 8;

bool append_image(QByteArray& out, const QImage& image, std::size_t index) {
    if (image.isNull() || image.width() != image.height()) {
        return false;
    }
    out += "alignas(16) constexpr std::uint32_t kPixels" + QByteArray::number(index) + "[] = {";
    int column = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out += column++ % kValuesPerLine == 0 ? "\n    " : " ";
            out += "0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + "u,";
        }
    }
    out += "\n};\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: brevora_icon_pixels OUTPUT.cpp PNG...\n", stderr);
        return 2;
    }
    QByteArray out =
        "// Written by brevora_icon_pixels from the rendered icons; not to be edited.\n"
        "#include <cstdint>\n\n"
        "#include \"app/compiled_in_icon.h\"\n\n"
        "namespace brevora {\nnamespace {\n\n";
    std::vector<int> sides;
    for (int i = 2; i < argc; ++i) {
        const QImage image = QImage(QString::fromLocal8Bit(argv[i]))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (!append_image(out, image, sides.size())) {
            std::fprintf(stderr, "brevora_icon_pixels: %s is no square image\n", argv[i]);
            return 1;
        }
        sides.push_back(image.width());
        out += '\n';
    }
    out += "constexpr IconImage kImages[] = {\n";
    for (std::size_t i = 0; i < sides.size(); ++i) {
        out +=
            "    {" + QByteArray::number(sides[i]) + ", kPixels" + QByteArray::number(i) + "},\n";
    }
    out +=
        "};\n\n}  // namespace\n\n"
        "std::span<const IconImage> compiled_in_icon_images() {\n    return kImages;\n}\n\n"
        "}  // namespace brevora\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "brevora_icon_pixels: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
