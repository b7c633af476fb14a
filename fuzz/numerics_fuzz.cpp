// The numerical units on input-driven data: dense matrices of any double
// bit pattern through every decomposition, wavelet transforms with any
// sizes and filter lengths, diffusion and kernel steps, conversions between
// float and integer planes, tapers, crops and pastes. Buffers are sized
// exactly, so the sanitizers see any stray access; no call may crash, hang
// or convert an out-of-range float to an integer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/diffusion.h"
#include "imaging/matrix.h"
#include "imaging/pic_buf_filters.h"
#include "imaging/plane_float.h"
#include "imaging/plane_noise.h"
#include "imaging/spectrum_ops.h"
#include "imaging/taper_crop.h"
#include "imaging/wavelet.h"

namespace {

// Hands out the input byte by byte from the front. Once the bytes run out, Byte returns 0, so a
// short input still runs every step with zeros.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    // Big-endian: the bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // Takes the raw bits as a float, so NaNs, infinities and denormals all reach the units.
  float Float() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double Double() {
    // The first four bytes become the high word, because the left operand of | is sequenced first
    // here only by the shift expression's order of reads in the source; the bits are then taken as
    // a double.
    const uint64_t bits = uint64_t{U32()} << 32 | U32();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
};

// Each picture type pairs its init call with its free call, so the early returns in FloatSteps
// still free every buffer that was allocated.
struct FloatPic : SKvFloatPicBuf {
  FloatPic() { KV_FloatPicBufInit(this); }
  ~FloatPic() { KV_FloatPicBufFree(this); }
};
struct Pic : SKvPicBuf {
  Pic() { KV_PicBufInit(this); }
  ~Pic() { KV_PicBufFree(this); }
};

void Matrices(Input& in) {
  // Both dimensions fall in 1 to 6.
  const uint32_t rows = 1 + in.Byte() % 6, cols = 1 + in.Byte() % 6;
  CKvMatrix m(rows, cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j)
      m.Row(i)[j] = in.Byte() < 200 ? in.Byte() % 9 - 4.0 : in.Double();
  (void)m.Determinant();
  (void)m.Inverse();
  (void)m.PseudoInverse();
  (void)(m * Transpose(m)).JacobiEigen();
  // The SVD runs on the copy u, and the singular values come back in the first column of w.
  CKvMatrix u(m), w, v;
  // A decomposition that converged has no negative singular value.
  if (u.SVD(w, v, true) == 0)
    for (uint32_t i = 0; i < w.Rows(); ++i)
      if (w.Row(i)[0] < 0.0) __builtin_trap();
  std::vector<uint32_t> indx(rows);
  CKvMatrix lu(m);
  // Back-substitution runs only when LUDecompose returns nonzero, and solves for a right-hand side
  // of all ones.
  if (lu.LUDecompose(indx.data()) != 0) {
    std::vector<double> b(rows, 1.0);
    lu.LUBackSubstitute(b.data(), indx.data());
  }
  const double c[3] = {in.Double(), in.Double(), in.Double()};
  // Uses 1 to 3 of the three read coefficients.
  const CKvPolynomial p(c, 1 + in.Byte() % 3);
  (void)p.Roots();
  (void)p.Derivative().Evaluate(c[0]);
}

void Wavelets(Input& in) {
  // Width and height fall in 0 to 12 and depth in 0 to 6, so empty images and volumes are
  // included.
  const uint32_t w = in.Byte() % 13, h = in.Byte() % 13, d = in.Byte() % 7;
  const int32_t order = in.Byte() % 6;
  // When the first byte is below 200, the length is the filter length 2 x order (order 3 gives 6);
  // otherwise it is any value from 0 to 19. A length above l1 is rejected below.
  const uint32_t length = in.Byte() < 200 ? 2 * order : in.Byte() % 20;
  double* lo = nullptr;
  double* hi = nullptr;
  float* loF = nullptr;
  float* hiF = nullptr;
  uint32_t l1 = 0, l2 = 0;
  // l1 is the length of the double filters and l2 that of the float filters. If any filter fails,
  // or the length exceeds l1, all four filters are freed and the step ends.
  if (KV_DaubechiesLowPass(&lo, &l1, order) != 0 || KV_DaubechiesHighPass(&hi, &l1, order) != 0 ||
      KV_DaubechiesLowPassF(&loF, &l2, order) != 0 ||
      KV_DaubechiesHighPassF(&hiF, &l2, order) != 0 || length > l1) {
    KV_WaveletFilterFree(&lo);
    KV_WaveletFilterFree(&hi);
    KV_WaveletFilterFree(&loF);
    KV_WaveletFilterFree(&hiF);
    return;
  }
  std::vector<double> image(size_t{w} * h);
  for (double& x : image) x = in.Double();
  double* o[4] = {};
  uint32_t hw = 0, hh = 0, hd = 0;
  if (KV_Wavelet2DForward(&o[0], &o[1], &o[2], &o[3], &hw, &hh, image.data(), w, h, hi, lo,
                          length) == 0) {
    double* back = nullptr;
    uint32_t bw, bh;
    if (KV_Wavelet2DInverse(&back, &bw, &bh, o[0], o[1], o[2], o[3], hw, hh, hi, lo, length) == 0)
      KV_WaveletFree(back);
    for (double* p : o) KV_WaveletFree(p);
  }
  std::vector<float> volume(size_t{w} * h * d);
  for (float& x : volume) x = in.Float();
  float* f[8] = {};
  // The double-filter forward transform runs only if the float one fails, because || stops at the
  // first success. The inverse always uses the float filters.
  if (KV_Wavelet3DForward8(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &hw, &hh, &hd,
                           volume.data(), w, h, d, hiF, loF, length) == 0 ||
      KV_Wavelet3DForwardD(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &hw, &hh, &hd,
                           volume.data(), w, h, d, hi, lo, length) == 0) {
    float* back = nullptr;
    uint32_t bw, bh, bd;
    if (KV_Wavelet3DInverse(&back, &bw, &bh, &bd, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                            hw, hh, hd, hiF, loF, length) == 0)
      KV_WaveletFreeF(back);
    for (float* p : f) KV_WaveletFreeF(p);
  }
  KV_WaveletFilterFree(&lo);
  KV_WaveletFilterFree(&hi);
  KV_WaveletFilterFree(&loF);
  KV_WaveletFilterFree(&hiF);
}

void FloatSteps(Input& in) {
  // Width and height fall in 1 to 12. Each row carries 0 to 2 float pad columns, giving a stride
  // of (w + pad) x 4 bytes.
  const uint32_t w = 1 + in.Byte() % 12, h = 1 + in.Byte() % 12, pad = in.Byte() % 3;
  // Eight planes of one shape. If any allocation fails, the step returns, and the destructors free
  // the planes already allocated.
  FloatPic p[8];
  for (FloatPic& q : p)
    if (KV_FloatPicBufAlloc(&q, w, h, (w + pad) * 4, 1, true) != 0) return;
  // Fills every float of each row, pad columns included: h x (w + pad) values.
  for (uint32_t i = 0; i < h * (w + pad); ++i) p[0].pData[i] = in.Float();
  KV_SquaredGradient(&p[1], &p[0]);
  KV_EdgeStopWeights(&p[2], &p[0], &p[3], in.Float());
  KV_DiffusionCoefficients(&p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[0]);
  KV_DiffusionCoefficientsInterior(&p[1], &p[2], &p[3], &p[4], &p[5], &p[0], &p[0]);
  KV_DiffusionStep(&p[7], &p[1], &p[2], &p[3], &p[4], &p[5], &p[0], in.Float());
  KV_FloatArraysAdd(&p[6], &p[0], &p[7]);
  KV_GaussianKernel(&p[7], in.Float());

  std::vector<float> array(size_t{w} * h), box(array.size());
  for (float& x : array) x = in.Float();
  KV_IntegralImage(array.data(), w, h);
  // The box radius falls in 0 to 7.
  KV_BoxSumFromIntegral(box.data(), array.data(), w, h, in.Byte() % 8);
  const uint32_t srcSize = in.Byte() % 5;
  std::vector<float> kernel(size_t{srcSize} * srcSize);
  for (float& x : kernel) x = in.Float();
  // The kernel side falls in 0 to 4, so an empty kernel is possible.
  KV_ResampleKernelBilinear(box.data(), kernel.data(), w, h, srcSize);

  // Integer planes from the float values, and back.
  Pic plane8, plane12;
  if (KV_PicBufAlloc(&plane8, w, h, 0, 8, 1, true) != 0 ||
      KV_PicBufAlloc(&plane12, w, h, 0, 12, 1, true) != 0)
    return;
  KV_FloatToPicBuf8(&plane8, &p[0]);
  KV_FloatToPicBuf16(&plane12, &p[0]);
  KV_PicBufToFloat16(&p[1], &plane12);
  const uint32_t mx = in.Byte() % 3, my = in.Byte() % 3;
  // Pads mx columns on each side and my rows above and below: w = 5 with mx = 2 gives 9 columns.
  std::vector<float> padded(size_t{w + 2 * mx} * (h + 2 * my));
  KV_PadPicBufToFloat(padded.data(), w + 2 * mx, h + 2 * my, mx, my, &plane8);
  // The padded values are overwritten with input floats before unpadding, so the conversion back
  // to integers meets any float, NaN and infinities included.
  for (float& x : padded) x = in.Float();
  KV_UnpadFloatToPicBuf(&plane12, padded.data(), w + 2 * mx, h + 2 * my, mx, my);
  KV_PicBufTaperEdges(&plane12, in.Byte() % 8);
  (void)KV_EstimateNoise16(&plane12);
  KV_PicBufDenoise(&plane8, &plane8, 0);

  // Two floats per element, complex pairs, so each array holds 2 x w x h values.
  std::vector<float> spectrum(2 * size_t{w} * h), ratio(spectrum.size());
  for (float& x : spectrum) x = in.Float();
  for (float& x : ratio) x = in.Float();
  KV_NoiseToSignalRatio(ratio.data(), w, h, in.Float());
  KV_RegularizedInverse(spectrum.data(), ratio.data(), w, h);
  KV_ComplexPowerSpectrum(spectrum.data(), w, h);

  // Kernel sides fall in 0 to 7 and crop sides in 0 to 13, so both can exceed the 1-to-12 image.
  const int32_t kw = in.Byte() % 8, kh = in.Byte() % 8;
  std::vector<float> quadrants(size_t(kw) * kh);
  KV_PlaceKernelQuadrants(array.data(), w, h, quadrants.data(), kw, kh);
  const int32_t cw = in.Byte() % 14, ch = in.Byte() % 14;
  std::vector<float> block(size_t(cw) * ch);
  KV_CropCentre(array.data(), w, h, block.data(), cw, ch);
  KV_PasteCentre(array.data(), w, h, block.data(), cw, ch, in.Byte() % 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  // The first byte picks the unit: matrices, wavelets or the float plane steps.
  switch (in.Byte() % 3) {
    case 0:
      Matrices(in);
      break;
    case 1:
      Wavelets(in);
      break;
    default:
      FloatSteps(in);
      break;
  }
  return 0;
}
