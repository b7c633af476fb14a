// Drives the file SDK's writing entries as a hostile caller would: a new ND2
// or .jp2 file of a format and loops the bytes give, then, in the order the
// bytes give, pictures of any layout handed over as frames, format changes,
// custom-data items of any name and binary layers. Each picture's block is
// exactly its uiSize bytes, so that a read past it is caught. Loops that no
// file can index or hold are refused at creation; others, however many
// frames they declare, never make the file longer than a bound. A call
// that returns 0 must store what it was given: once a frame is taken the
// close succeeds (for a JPEG 2000 file with loops, when they count the
// frames taken), and the file then holds exactly the frames taken and
// reads back its loops, every frame (where coded without loss) and every
// item as given; without a frame taken the close fails.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/kv_file_sdk.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The fuzzer's bytes taken in order; zeros once they run out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : Byte() % n; }
  bool Done() const { return m_at >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

struct Format {
  uint32_t width, height, comps, bits;
};

constexpr uint32_t kBits[] = {8, 12, 16, 24, 32, 1, 0, 40};

Format TakeFormat(Input& in) {
  return Format{1 + in.Below(48), 1 + in.Below(12), 1 + in.Below(4), kBits[in.Below(8)]};
}

// A format like the file's or changed in one respect.
Format TakeLike(Input& in, const Format& file) {
  Format f = file;
  switch (in.Below(6)) {
    case 0:
      f.width = 1 + in.Below(48);
      break;
    case 1:
      f.height = 1 + in.Below(12);
      break;
    case 2:
      f.comps = 1 + in.Below(4);
      break;
    case 3:
      f.bits = kBits[in.Below(8)];
      break;
    default:
      break;
  }
  return f;
}

uint32_t SampleBytes(uint32_t bits) {
  return (bits + 7) / 8;
}

uint64_t PackedRow(const Format& f) {
  return uint64_t{f.width} * f.comps * SampleBytes(f.bits);
}

// A picture of format f and rows the bytes choose, its block exactly
// uiSize bytes of the fuzzer's values.
struct Picture {
  Picture(Input& in, const Format& f) {
    SKvPictureDesc allocated{};
    FileAllocPicture(&allocated, f.width, f.height, f.bits, f.comps);
    FileFreePicture(&allocated);
    const uint64_t packed = PackedRow(f);
    uint64_t rowBytes = allocated.uiWidthBytes;
    switch (in.Below(4)) {
      case 0:
        rowBytes = packed;
        break;
      case 1:
        rowBytes = packed + in.Below(9);
        break;
      case 2:
        rowBytes = in.Below(uint32_t(packed) + 9);
        break;
      default:
        break;
    }
    uint64_t size = rowBytes * f.height;
    if (in.Below(8) == 0) size -= size < 8 ? size : in.Below(8);
    block.resize(size);
    for (uint8_t& b : block) b = in.Byte();
    desc = SKvPictureDesc{f.width,
                          f.height,
                          f.bits,
                          f.comps,
                          uint32_t(rowBytes),
                          size,
                          block.empty() ? nullptr : block.data()};
  }
  // The samples row after row, without the rows' padding.
  Bytes Packed() const {
    Bytes out;
    const uint64_t packed =
        PackedRow({desc.uiWidth, desc.uiHeight, desc.uiComponents, desc.uiBitsPerComp});
    for (uint32_t y = 0; y < desc.uiHeight; ++y)
      out.insert(out.end(), block.begin() + y * uint64_t{desc.uiWidthBytes},
                 block.begin() + y * uint64_t{desc.uiWidthBytes} + packed);
    return out;
  }
  Bytes block;
  SKvPictureDesc desc{};
};

std::wstring TakeName(Input& in) {
  static constexpr wchar_t kChars[] = {L'a',   L'Z',   L'_',     L'.',     L'-',    L'1',
                                       L' ',   L'!',   L'|',     L'\x7f',  L'\xe9', L'\x1F600',
                                       0xD800, 0xDFFF, 0x10FFFF, 0x110000, L'K'};
  std::wstring name;
  const uint32_t length = 1 + in.Below(6);
  for (uint32_t i = 0; i < length; ++i) name += kChars[in.Below(std::size(kChars))];
  // Now and then a long run, around the lengths the files can hold.
  if (in.Below(8) == 0) name.append(400 + 8 * in.Below(96), L'n');
  if (in.Below(16) == 0) name = L"KesApi_CustomData";
  return name;
}

SKvAttributesDesc Attributes(const Format& f, uint32_t widthBytes, uint32_t compression) {
  SKvAttributesDesc a{};
  a.uiWidth = f.width;
  a.uiWidthBytes = widthBytes;
  a.uiHeight = f.height;
  a.uiComp = f.comps;
  a.uiBpcInMemory = a.uiBpcSignificant = f.bits;
  a.uiCompression = compression;
  a.uiCompressionParam = 90;
  return a;
}

const std::string& TempPath(bool jp2) {
  static const std::string base = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/kv_sdk_writing_fuzz_" +
           std::to_string(getpid());
  }();
  static const std::string nd2 = base + ".nd2";
  static const std::string jpeg2000 = base + ".jp2";
  return jp2 ? jpeg2000 : nd2;
}

// Loop counts around what the SDK takes: small ones, none, and counts past
// what it keeps a mask for, past the XY points a file holds, and up to what
// sequence indexes number (a frame or a few of them are all ever written).
constexpr uint32_t kLoopCounts[] = {0, 1, 2, 3, 5, 65537, 1u << 30, UINT32_MAX};

// Loops of kinds and counts the bytes give; now and then more than the
// record holds.
std::unique_ptr<SKvExperimentDesc> TakeLoops(Input& in) {
  auto loops = std::make_unique<SKvExperimentDesc>();
  loops->uiLoopCount = in.Below(8) == 0 ? in.Below(KV_SDK_MAX_LOOPS + 2) : 1 + in.Below(3);
  for (uint32_t i = 0; i < loops->uiLoopCount && i < KV_SDK_MAX_LOOPS; ++i)
    loops->sLoop[i] =
        SKvLoopDesc{in.Below(4), kLoopCounts[in.Below(std::size(kLoopCounts))], double(in.Byte())};
  return loops;
}

// Frames that loops the SDK took count: their product (it fits 32 bits), a
// loop of no items counting as one, as the creation counts it.
uint64_t LoopFrames(const SKvExperimentDesc& loops) {
  uint64_t frames = 1;
  for (uint32_t i = 0; i < loops.uiLoopCount; ++i)
    frames *= loops.sLoop[i].uiCount != 0 ? loops.sLoop[i].uiCount : 1;
  return frames;
}

// Loops the SDK must refuse: more than its record holds, a kind it does not
// write, an XY loop of more points than a file is given, or more frames than
// sequence indexes number (a loop of no items counting as one).
bool LoopsRefused(const SKvExperimentDesc& loops) {
  if (loops.uiLoopCount > KV_SDK_MAX_LOOPS) return true;
  uint64_t frames = 1;
  for (uint32_t i = 0; i < loops.uiLoopCount; ++i) {
    const SKvLoopDesc& loop = loops.sLoop[i];
    if (loop.uiType > KV_SDK_LOOP_Z) return true;
    if (loop.uiType == KV_SDK_LOOP_XY && loop.uiCount > KV_SDK_MAX_XY_POSITIONS) return true;
    frames *= loop.uiCount != 0 ? loop.uiCount : 1;
    if (frames > UINT32_MAX) return true;
  }
  return false;
}

// Room a file of the fuzzer's few small frames may take at any time,
// whatever frames its loops declare.
constexpr int64_t kMaxFileBytes = 64000000;

int64_t FileLength(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int64_t{info.st_size} : 0;
}

struct Taken {
  std::vector<Bytes> frames;  // by sequence
  Format format{};            // of the first picture taken
  std::map<std::wstring, Bytes> items;
};

void CheckReadBack(const std::wstring& path, const Taken& taken, const SKvExperimentDesc& loops,
                   bool lossless) {
  const int32_t handle = FileOpenForReading(path.c_str());
  Require(handle >= 1024);
  if (loops.uiLoopCount != 0) {
    auto stored = std::make_unique<SKvExperimentDesc>();
    Require(FileGetExperimentDesc(handle, stored.get()) == 0);
    Require(stored->uiLoopCount == loops.uiLoopCount);
    for (uint32_t i = 0; i < loops.uiLoopCount; ++i)
      Require(stored->sLoop[i].uiType == loops.sLoop[i].uiType &&
              stored->sLoop[i].uiCount == loops.sLoop[i].uiCount);
  }
  SKvAttributesDesc a{};
  Require(FileGetAttributesDesc(handle, &a) == 0);
  const Format& f = taken.format;
  Require(a.uiWidth == f.width && a.uiHeight == f.height && a.uiComp == f.comps &&
          SampleBytes(a.uiBpcInMemory) == SampleBytes(f.bits) &&
          a.uiSequenceCount == taken.frames.size());
  Bytes frame(uint64_t{a.uiWidthBytes} * a.uiHeight);
  SKvPictureDesc picture{a.uiWidth,      a.uiHeight,   a.uiBpcInMemory, a.uiComp,
                         a.uiWidthBytes, frame.size(), frame.data()};
  const uint64_t packed = PackedRow(f);
  for (uint32_t seq = 0; seq < taken.frames.size(); ++seq) {
    SKvFrameInfoDesc info{};
    Require(FileGetImage(handle, seq, &picture, &info) == 0);
    if (!lossless) continue;
    for (uint32_t y = 0; y < a.uiHeight; ++y)
      Require(std::memcmp(&frame[y * uint64_t{a.uiWidthBytes}], &taken.frames[seq][y * packed],
                          packed) == 0);
  }
  for (const auto& [name, bytes] : taken.items) {
    Require(FileGetCustomData(handle, name.c_str(), nullptr) == bytes.size());
    Bytes read(bytes.size() + 1);
    FileGetCustomData(handle, name.c_str(), read.data());
    read.pop_back();
    Require(read == bytes);
  }
  FileClose(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t kind = in.Byte();
  const bool jp2 = (kind & 1) != 0;
  const std::string& path = TempPath(jp2);
  std::remove(path.c_str());
  const std::wstring wide(path.begin(), path.end());
  Format file = TakeFormat(in);
  const uint32_t compression = in.Below(3);
  const SKvAttributesDesc created =
      Attributes(file, in.Below(2) == 0 ? 0 : in.Below(400), compression);
  const std::unique_ptr<SKvExperimentDesc> loops =
      (kind & 2) != 0 ? TakeLoops(in) : std::make_unique<SKvExperimentDesc>();
  const int32_t handle = FileCreateForWriting(
      wide.c_str(), &created, loops->uiLoopCount != 0 ? loops.get() : nullptr, nullptr);
  if (LoopsRefused(*loops)) Require(handle < 0 && FileLength(path) == 0);
  if (handle < 1024) return 0;

  Taken taken;
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  uint32_t layerCount = 0;
  for (int op = 0; op < 12 && !in.Done(); ++op) {
    switch (in.Below(7)) {
      case 0:
      case 1: {
        const Picture picture(in, in.Below(4) == 0 ? TakeLike(in, file) : file);
        std::vector<Picture> layerPictures;
        std::vector<SKvPictureDesc> layerDescs;
        for (uint32_t i = 0; i < layerCount; ++i)
          layerPictures.emplace_back(
              in, in.Below(4) == 0 ? TakeLike(in, file) : Format{file.width, file.height, 1, 8});
        for (const Picture& layer : layerPictures) layerDescs.push_back(layer.desc);
        const SKvPictureDesc* layersGiven = layerDescs.empty() ? nullptr : layerDescs.data();
        if (FileWriteImage(handle, &picture.desc, layersGiven) == 0) {
          if (taken.format.width == 0)
            taken.format = {picture.desc.uiWidth, picture.desc.uiHeight, picture.desc.uiComponents,
                            picture.desc.uiBitsPerComp};
          taken.frames.push_back(picture.Packed());
          Require(FileLength(path) <= kMaxFileBytes);
        }
        break;
      }
      case 2:
        // No picture, no frame.
        Require(FileWriteImage(handle, nullptr, nullptr) == -4);
        break;
      case 3: {
        const std::wstring name = TakeName(in);
        Bytes bytes(in.Below(40));
        for (uint8_t& b : bytes) b = in.Byte();
        if (FileSetCustomData(handle, name.c_str(), bytes.data(), uint32_t(bytes.size())) == 0)
          taken.items[name] = bytes;
        break;
      }
      case 4: {
        const Format f = TakeLike(in, file);
        if (FileSetImageFormat(handle, f.width, f.height, f.bits, f.bits) == 0 &&
            taken.frames.empty())
          file = {f.width, f.height, file.comps, f.bits};
        break;
      }
      case 5: {
        const SKvAttributesDesc a = Attributes(TakeLike(in, file), in.Below(400), in.Below(3));
        FileSetAttributes(handle, &a);
        break;
      }
      default: {
        layers->uiCount = in.Below(3);
        if (FileSetBinaryLayers(handle, layers.get()) == 0) layerCount = layers->uiCount;
        break;
      }
    }
  }
  const int32_t closed = FileClose(handle);
  Require(FileLength(path) <= kMaxFileBytes);
  // A JPEG 2000 file's loops place its frames: they must count those taken.
  const bool placed = !jp2 || loops->uiLoopCount == 0 || LoopFrames(*loops) == taken.frames.size();
  Require((closed == 0) == (!taken.frames.empty() && placed));
  // A new file without a frame is not left behind.
  Require(!taken.frames.empty() || access(path.c_str(), F_OK) != 0);
  if (closed == 0) CheckReadBack(wide, taken, *loops, compression != 1);
  std::remove(path.c_str());
  return 0;
}
