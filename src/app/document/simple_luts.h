#pragma once

// The display LUT state of one document: the LUT parameters that the LUT
// panel edits and auto-contrast writes, the panel's switches, and a cache of
// the display LUT last built from them. viewLutData turns the parameters,
// the visible components and the colour mode into the display LUT; the cache
// makes repeated redraws cheap (a change of plane re-uses it).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"
#include "lut/row_bands.h"

class HLVDocument;
struct SKvFloatPicBuf;

// The display LUT last built and what it was built from.
struct ViewLutState {
  ViewLutState() { lutData.m_iGradient = -1; }
  SKvLut lutData;
  SKvLutParam lutParam;  // the effective parameters lutData was built from
  bool viewComponentInColor = false;
  CKvRangeMask viewCompMask;
};

class SimpleLUTs {
 public:
  SimpleLUTs() = default;
  // Waits for the display LUT's loans.
  ~SimpleLUTs();
  SimpleLUTs(const SimpleLUTs&) = delete;
  SimpleLUTs& operator=(const SimpleLUTs&) = delete;

  // Initial parameters for the document's image; the document is borrowed
  // for the state's life.
  void initFromDocument(HLVDocument& document);

  SKvLutParam* lutParam() { return &m_lutParam; }
  void setLutParam(const SKvLutParam& param) { m_lutParam = param; }

  bool viewComponentInColor() const { return m_viewComponentInColor; }
  void setViewComponentInColor(bool on) { m_viewComponentInColor = on; }
  bool autoContrastContinuous() const { return m_autoContrastContinuous; }
  void setAutoContrastContinuous(bool on) { m_autoContrastContinuous = on; }
  bool enabled() const { return m_enabled; }
  void setEnabled(bool on) { m_enabled = on; }
  bool autoContrastBlackLevel() const { return m_autoContrastBlackLevel; }
  void setAutoContrastBlackLevel(bool on) { m_autoContrastBlackLevel = on; }
  bool autoContrastWhiteLevel() const { return m_autoContrastWhiteLevel; }
  void setAutoContrastWhiteLevel(bool on) { m_autoContrastWhiteLevel = on; }
  bool autoContrastGammaLevel() const { return m_autoContrastGammaLevel; }
  void setAutoContrastGammaLevel(bool on) { m_autoContrastGammaLevel = on; }

  // Float parameters from the float picture of the current plane (null:
  // nothing); its minimum and maximum may be written.
  void initFloatLutParam(SKvFloatPicBuf* picture);
  // The display LUT, rebuilt only when its inputs changed; null when the
  // plane is shown as stored (an RGB image with neutral settings).
  const SKvLut* viewLutData();
  // Counts the rebuilds of the display LUT: views that keep what they made
  // from it compare this (after viewLutData) to tell whether it changed.
  uint64_t viewLutGeneration() const { return m_viewLutGeneration; }
  // The display LUT (viewLutData) lent to a drawing off the main thread:
  // until every copy of the loan is dropped (on any thread), viewLutData
  // waits before it changes the LUT, and the destructor waits, so the LUT
  // is never rebuilt or freed under the drawing; an unchanged LUT is lent
  // to several drawings at once. Null, and nothing lent, when the plane is shown as stored.
  std::shared_ptr<const SKvLut> lendViewLutData();

  // A plane to 8-bit RGBA (red, green, blue, alpha 255). 0, or the
  // conversion's code (-4 for unusable sizes), the destination then black.
  // A non-null written is told of rows of the destination once they are
  // written, on the thread that wrote them (not necessarily of all).
  static int convertBufferToRGBA8Bit(const void* src, uint8_t* dst, int32_t width, int32_t height,
                                     int32_t srcBytesPerRow, int32_t dstBytesPerRow,
                                     int32_t srcCompCount, int32_t srcBpc, bool isFloat, float fMin,
                                     float fMax, const SKvLut* luts,
                                     const kv::detail::RowsWritten* written = nullptr);
  // The same as the viewer's pixels: blue, green, red, alpha 255 (Qt's
  // native 32-bit format), shown without a conversion at paint.
  static int convertBufferToDisplayPixels(const void* src, uint8_t* dst, int32_t width,
                                          int32_t height, int32_t srcBytesPerRow,
                                          int32_t dstBytesPerRow, int32_t srcCompCount,
                                          int32_t srcBpc, bool isFloat, float fMin, float fMax,
                                          const SKvLut* luts,
                                          const kv::detail::RowsWritten* written = nullptr);

 private:
  SKvLutParam EffectiveParam() const;
  void Rebuild(const SKvLutParam& p, const CKvRangeMask& mask, bool inColor);
  void BuildFloat(const SKvLutParam& p, const CKvRangeMask& mask, bool colour);
  void WaitForLoans();

  ViewLutState m_viewLut;
  uint64_t m_viewLutGeneration = 0;
  std::mutex m_loanLock;
  std::condition_variable m_loanEnded;
  uint32_t m_loans = 0;  // loans of the display LUT not yet ended
  HLVDocument* m_document = nullptr;
  SKvLutParam m_lutParam;
  bool m_viewComponentInColor = true;
  bool m_autoContrastContinuous = false;
  bool m_enabled = false;
  bool m_autoContrastBlackLevel = true;
  bool m_autoContrastWhiteLevel = true;
  bool m_autoContrastGammaLevel = false;
};
