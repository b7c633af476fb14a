#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CKvByteArray;

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// Big-endian fields and whole boxes, for building JP2 family files by hand.
Bytes Be16(uint16_t v);
Bytes Be32(uint32_t v);
Bytes Cat(std::initializer_list<Bytes> parts);
// A box with a 32-bit length (LBox = 8 + contents).
Bytes Box(const char* type, const Bytes& contents);
// A box with LBox 1 and the given XLBox.
Bytes XlBox(const char* type, uint64_t xlbox, const Bytes& contents);
// A box with LBox 0 (runs to the end).
Bytes OpenBox(const char* type, const Bytes& contents);

// The signature and file type boxes of a JP2 file.
Bytes Jp2Preamble();
// An 'ihdr' box.
Bytes Ihdr(uint32_t height, uint32_t width, uint16_t components, uint8_t bpc);
// A minimal valid JP2 file: preamble, a header of one 8-bit grey component
// (plus extra header boxes) and code-stream boxes with the given contents.
Bytes MinimalJp2(const std::vector<Bytes>& codestreams, const Bytes& extra_header = {});

// The bytes of a byte array.
Bytes ArrayBytes(const CKvByteArray& array);

}  // namespace kvtest
