/*
 * Assembles JP2 boxes by hand from big-endian fields. Each box builder concatenates a length, a
 * four-character type and the contents. The file helpers stack those boxes into a signature, a
 * file type, a header and a sequence of code-streams.
 */
#include "support/jp2_box_builder.h"

#include <cstring>

#include "base/byte_array.h"

namespace kvtest {

Bytes Be16(uint16_t v) {
  return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes Be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

static Bytes TypeBytes(const char* type) {
  // Takes exactly four characters, so shorter types must be padded with spaces, as in "jP  ".
  return Bytes(type, type + 4);
}

Bytes Box(const char* type, const Bytes& contents) {
  // The length counts the 8 header bytes, so 4 bytes of contents give LBox 12.
  return Cat({Be32(uint32_t(contents.size() + 8)), TypeBytes(type), contents});
}

Bytes XlBox(const char* type, uint64_t xlbox, const Bytes& contents) {
  // XLBox is written exactly as given, high word first, so a test can state any length, right or
  // wrong.
  return Cat(
      {Be32(1), TypeBytes(type), Be32(uint32_t(xlbox >> 32)), Be32(uint32_t(xlbox)), contents});
}

Bytes OpenBox(const char* type, const Bytes& contents) {
  return Cat({Be32(0), TypeBytes(type), contents});
}

Bytes Jp2Preamble() {
  return Cat({Box("jP  ", Be32(0x0D0A870A)),
              Box("ftyp", Cat({TypeBytes("jp2 "), Be32(0), TypeBytes("jp2 ")}))});
}

Bytes Ihdr(uint32_t height, uint32_t width, uint16_t components, uint8_t bpc) {
  // The JP2 standard stores bit depth minus one in the BPC byte, so the 7 that MinimalJp2 passes
  // means 8 bits.
  return Box("ihdr", Cat({Be32(height), Be32(width), Be16(components), Bytes{bpc, 7, 0, 0}}));
}

Bytes MinimalJp2(const std::vector<Bytes>& codestreams, const Bytes& extra_header) {
  const Bytes colour = Box("colr", Cat({Bytes{1, 0, 0}, Be32(17)}));
  Bytes file = Cat({Jp2Preamble(), Box("jp2h", Cat({Ihdr(4, 4, 1, 7), colour, extra_header}))});
  for (const Bytes& codestream : codestreams) {
    const Bytes box = Box("jp2c", codestream);
    file.insert(file.end(), box.begin(), box.end());
  }
  return file;
}

Bytes ArrayBytes(const CKvByteArray& array) {
  const uint8_t* data = static_cast<const uint8_t*>(array.GetData());
  return data != nullptr ? Bytes(data, data + array.GetSize()) : Bytes();
}

}  // namespace kvtest
