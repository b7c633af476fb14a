// Histograms of pictures whose samples, geometry, depth, area and steps come
// from the input, and every analysis over the bins they give: no sample may
// count past a block, no area past the picture, no cut or conversion leave
// its range (pictures and blocks are sized exactly, so the sanitizers see
// any stray access).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"
#include "lut/histo.h"
#include "lut/histo_analysis.h"
#include "lut/histo_masked.h"
#include "lut/lut_param.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

struct Histo : SKvHisto {
  Histo() { KV_HistoInit(this); }
  ~Histo() { KV_HistoFree(this); }
};

void Analyse(Histo& h, Input& in) {
  const uint32_t comps = h.uiComp;
  std::vector<uint32_t> lows(comps), highs(comps);
  std::vector<double> shares(comps);
  const double lowP = in.Byte() / 2.0, highP = in.Byte() / 2.0;
  KV_HistoGetLimitsByCount(&h, lows.data(), highs.data(), in.Byte(), in.Byte());
  KV_HistoGetLimitsByCumulativeCount(&h, lows.data(), highs.data(), in.Byte(), in.Byte());
  KV_HistoGetLimitsByFraction(&h, lows.data(), highs.data(), lowP / 100, highP / 100);
  uint32_t low, high, median, lowComp, highComp;
  KV_HistoGetCompLimits(&low, &high, in.Byte() % (comps + 1), in.Byte(), &h);
  KV_HistoGetMean(&h, in.Byte() % (comps + 1));
  KV_HistoGetEnergyShares(&h, shares.data());
  const uint32_t first = in.Byte() % (comps + 1), end = in.Byte() % (comps + 2);
  KV_HistoPercentileCut(&h, first, end, &low, &high, &median, &lowComp, &highComp, lowP, highP);

  const uint8_t flags = in.Byte();
  SKvLutParam param;
  param.bIsFloat = flags & 8;
  KV_AutoContrast(&param, &h, (flags & 16) ? lows.data() : nullptr, flags & 1, flags & 2, flags & 4,
                  lowP, highP);
  KV_AutoContrastCompsEx(&param, first, end, &h, (flags & 32) ? highs.data() : nullptr, flags & 1,
                         flags & 2, flags & 4, lowP, highP);

  // The exhaustive searches over large histograms take a while; they are
  // fuzzed on small ones.
  uint32_t thresholds[3];
  if (h.uiBpc <= 12) KV_HistoOtsu(thresholds, h.uiBpc <= 8 ? 3 : 2, &h);
  uint8_t stretched[8];
  KV_HistoIsStretchedComps(stretched, h.ppHistoComps, h.uiElemSize, comps, h.uiBpc);
  KV_HistoFillGapsComp(h.ppHistoComps, comps - 1, h.uiElemSize, h.uiBpc);
  Histo copy;
  KV_HistoCopy(&copy, &h);
  KV_HistoAdd(&copy, &h);
  KV_HistoGetBin(&copy, in.Byte() % (comps + 1), in.Byte() << 8 | in.Byte());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t width = in.Byte() % 40;
  const uint32_t height = in.Byte() % 12;
  const uint32_t bits = 1 + in.Byte() % 20;
  const uint32_t comps = 1 + in.Byte() % 6;
  const uint32_t pad = in.Byte() % 5;
  const uint8_t layout = in.Byte();
  Histo h;
  h.uiMode = layout % 3;
  h.uiX = in.Byte() % 48;
  h.uiY = in.Byte() % 16;
  h.uiWidth = in.Byte() % 48;
  h.uiHeight = in.Byte() % 16;
  const uint32_t everyX = in.Byte() % 5, everyY = in.Byte() % 5;

  // The picture's samples are the rest of the input, repeated; its block is
  // exactly as long as its size says, which may be short of its rows.
  const uint32_t bytes = bits > 16 ? 4 : (bits > 8 ? 2 : 1);
  const uint32_t rowBytes = (width * comps + pad) * bytes;
  const uint64_t fullSize = uint64_t{rowBytes} * height;
  const uint64_t blockSize = fullSize - ((layout & 8) && fullSize ? 1 : 0);
  std::vector<uint32_t> block(blockSize / 4 + 1);  // u32 storage keeps the rows aligned
  auto* raw = reinterpret_cast<uint8_t*>(block.data());
  for (uint64_t i = 0; i < blockSize; ++i) raw[i] = in.size ? in.data[i % in.size] : uint8_t(i);
  SKvPicBuf pic{width, height, rowBytes, static_cast<uint8_t>(bits), comps, blockSize, raw};

  const bool wide = layout & 16;
  if ((wide ? KV_HistoAlloc64(&h, &pic) : KV_HistoAlloc32(&h, &pic)) == KV_OK) {
    h.uiEveryX = everyX;
    h.uiEveryY = everyY;
    if (KV_HistoCompute(&h, &pic, true) == KV_OK) Analyse(h, in);
  }

  // Masked and joint fills over the whole picture (only when its block holds
  // every row), with a mask of exactly width x height samples.
  if (!(layout & 8) && h.pHisto && h.uiBpc == bits && width > 0) {
    const uint32_t maskBits = (layout & 64) ? 16 : 8;
    std::vector<uint16_t> mask(size_t{width} * height + 1);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = in.Byte() % 3 ? 0 : uint16_t(1 + i);
    const uint32_t maskRow = width * (maskBits / 8);
    KV_HistoFillMasked(h.ppHistoComps, h.pHisto, h.uiElemSize, raw, rowBytes, comps, bits,
                       everyX, everyY, width, uint64_t{width} * height, mask.data(), maskBits,
                       maskRow);
    if (bits == 8 && comps >= 2) {
      std::vector<uint32_t> joint(1 << 16);
      KV_HistoFillJoint8Mask16(joint.data(), 4, joint.size(), raw, rowBytes, comps, 0, comps - 1,
                               8, everyX, everyY, width, uint64_t{width} * height, mask.data(),
                               width * 2);
    }
  }

  // The same bytes as a float picture, NaN and infinities included.
  const uint32_t floatRow = (width * comps + pad) * 4;
  std::vector<float> samples(size_t{floatRow / 4} * height + 1);
  for (size_t i = 0; i < samples.size() && in.size >= 4; ++i)
    std::memcpy(&samples[i], in.data + (4 * i) % (in.size - 3), 4);
  SKvFloatPicBuf fpic{
      width, height, floatRow,
      32,    comps,  static_cast<uint32_t>(floatRow * height - ((layout & 8) && height ? 1 : 0)),
      0.0f,  0.0f,   samples.data()};
  SKvPicBuf shape{1, 1, 4, 8, comps, 4, raw};
  Histo f;
  if (KV_HistoAlloc32(&f, &shape) == KV_OK) {
    f.uiMode = h.uiMode;
    f.uiX = h.uiX;
    f.uiY = h.uiY;
    f.uiWidth = h.uiWidth;
    f.uiHeight = h.uiHeight;
    f.uiEveryX = everyX;
    f.uiEveryY = everyY;
    if (layout & 32) fpic.fMin = -1.0f;
    KV_HistoComputeFloat(&f, &fpic, true);
  }
  return 0;
}
