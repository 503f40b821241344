#pragma once

#include <cstdint>
#include <span>

namespace brevora {

// One size of the icon as rendered when Brevora was built: side × side premultiplied ARGB
// values, row by row, in the host's byte order (QImage::Format_ARGB32_Premultiplied).
struct IconImage {
    int side;
    const std::uint32_t* pixels;
};

// Every size rendered (48, 128 and 256 pixels), smallest first. The pixels are written into
// the program when it is built (data/icon_pixels.cpp), so none has to be decoded at start-up.
std::span<const IconImage> compiled_in_icon_images();

}  // namespace brevora
