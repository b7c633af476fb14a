#pragma once

// TIFF images read back from memory through libtiff, in whatever layout
// libtiff can turn into RGBA (the thumbnail entry's data, for one).

#include <QImage>
#include <cstdint>
#include <vector>

// The image as 32-bit ARGB; a null image when the bytes are no TIFF
// libtiff can read or the image is too large to hold.
QImage KvDecodeTiff(std::vector<uint8_t> bytes);
