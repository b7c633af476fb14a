#pragma once

// Display contrast of one picture in five small classes, one per kind of
// picture: multichannel, three-channel (RGB) and three spectral kinds (a run
// of spectral channels, possibly followed by ordinary channels, coloured as
// true colour, by colour nodes or by colour groups).
//
// bpc is the picture's depth (8..32); max = 2^bpc - 1. puiComp holds one
// component count per channel. Each class owns its arrays: they are either
// null or hold exactly the entries the counts call for, so the counts always
// describe what is there. Results: 0; -9 bad argument (depth, component
// table, index, null out pointer, more spectral channels than channels);
// -3 out of memory (the object unchanged). A copy that cannot get its
// memory leaves the destination empty (every count 0, arrays null).
//
// Colours are 32-bit: red bits 0-7, green 8-15, blue 16-23, a flag byte on
// top; colour getters answer the low 24 bits.
//
// ReadLite / WriteLite: the class's level (named after the class) holding
// "version" (1), the counts, the scalars and named levels of unnamed
// per-item levels ("aChannel", "aNode" or "aGroup", "aEntry"). The reader
// looks for the class's level among the items of the reader's current level
// and answers -9 for a missing level, an unknown version, counts the stored
// items do not match or values Create refuses; the object changes only when
// the whole form was read.

#include <cstdint>

class CKvLiteVariantW;
class CKvLiteVariantR;

class CKvLutParamMCH {
 public:
  CKvLutParamMCH();
  CKvLutParamMCH(const CKvLutParamMCH& other);
  CKvLutParamMCH& operator=(const CKvLutParamMCH& other);
  ~CKvLutParamMCH();

  // New minimum, maximum and gamma arrays of `channels` entries; channels
  // kept from before are rescaled to the new depth, added ones get 0, max,
  // 1.0. compTable (channels entries) must sum to components when
  // components > 0. Everything is checked before anything changes.
  int Create(uint32_t channels, uint32_t components, const uint32_t* compTable, uint32_t bpc);
  void Reset();
  bool IsDefault() const;
  bool operator==(const CKvLutParamMCH& other) const;
  bool operator!=(const CKvLutParamMCH& other) const { return !(*this == other); }

  uint32_t GetBpc() const { return m_uiBpc; }
  uint32_t GetChannelCount() const { return m_uiChannelCount; }
  uint32_t GetComponentCount() const { return m_uiComponentCount; }
  int GetCompTable(const uint32_t** table) const;
  // Past the channels: 0, max and 1.0.
  uint32_t GetMin(uint32_t ch) const;
  uint32_t GetMax(uint32_t ch) const;
  double GetGamma(uint32_t ch) const;
  uint32_t GetOutside() const { return m_uiOutside; }
  uint32_t GetGradient() const { return m_uiGradient; }
  // Values above max are stored as max; -9 past the channels.
  int SetMin(uint32_t ch, uint32_t v);
  int SetMax(uint32_t ch, uint32_t v);
  int SetGamma(uint32_t ch, double g);
  int SetOutside(uint32_t outside);
  int SetGradient(uint32_t gradient);

  int WriteLite(CKvLiteVariantW& w) const;
  int ReadLite(CKvLiteVariantR& r);

  uint32_t m_uiBpc;
  uint32_t m_uiChannelCount;
  uint32_t m_uiComponentCount;
  uint32_t* puiComp;
  uint32_t* puiMin;
  uint32_t* puiMax;
  double* pdGamma;
  uint32_t m_uiOutside;   // 1: outside the window the destination minimum; 2: palette
                          // over the window, grey outside
  uint32_t m_uiGradient;  // palette index, 0 = none

 private:
  // The copy; false (and this object empty) when memory ran out.
  bool Assign(const CKvLutParamMCH& other);
  void Release();
};

class CKvLutParamRGB {
 public:
  CKvLutParamRGB();
  CKvLutParamRGB(const CKvLutParamRGB& other) = default;
  CKvLutParamRGB& operator=(const CKvLutParamRGB& other) = default;
  ~CKvLutParamRGB();

  // The first call gives every channel 0, max, max and 1.0 (even when the
  // depth is then refused); a later depth rescales the levels.
  int Create(uint32_t bpc);
  void Reset();
  bool IsDefault() const;
  bool operator==(const CKvLutParamRGB& other) const;
  bool operator!=(const CKvLutParamRGB& other) const { return !(*this == other); }

  uint32_t GetBpc() const { return m_uiBpc; }
  // Channels above 2: 0, max, max and 1.0.
  uint32_t GetMin(uint32_t ch) const;
  uint32_t GetMax(uint32_t ch) const;
  uint32_t GetMaxDst(uint32_t ch) const;
  double GetGamma(uint32_t ch) const;
  // The destination maximum rescaled to another depth; channels above 2
  // give that depth's max, an object not yet created 0.
  uint32_t GetMaxDstAtBpc(uint32_t ch, uint32_t bpc) const;
  int SetMin(uint32_t ch, uint32_t v);
  int SetMax(uint32_t ch, uint32_t v);
  int SetMaxDst(uint32_t ch, uint32_t v);
  int SetGamma(uint32_t ch, double g);

  int WriteLite(CKvLiteVariantW& w) const;
  int ReadLite(CKvLiteVariantR& r);

  uint32_t m_uiBpc;  // 0 = not created yet
  uint32_t uiMin[3];
  uint32_t uiMax[3];
  uint32_t uiMaxDst[3];
  double dGamma[3];
};

// The part the three spectral classes share: depth, counts, component
// table, offset/gain entries and gamma. n entries = channels - spectral
// channels + the entries of the spectral part (1 for true colour, the node
// or group count otherwise, answered by D::SpectralEntryCount()); entry 0..
// for the spectral part, then one per other channel.
template <class D>
class CKvLutParamSpectralCore {
 public:
  void Reset();
  bool IsDefault() const;

  uint32_t GetBpc() const { return m_uiBpc; }
  uint32_t GetSpectralChannelCount() const { return m_uiSpectralChannelCount; }
  uint32_t GetChannelCount() const { return m_uiChannelCount; }
  uint32_t GetComponentCount() const { return m_uiComponentCount; }
  int GetCompTable(const uint32_t** table) const;
  uint32_t GetSpectralComponentCount() const;
  // Past the entries: 0.0 and 1.0.
  double GetOffset(uint32_t i) const;
  double GetGain(uint32_t i) const;
  double GetGamma() const { return dGamma; }
  int SetOffset(uint32_t i, double v);
  int SetGain(uint32_t i, double v);
  int SetGamma(double g);

  uint32_t m_uiBpc = 0;
  uint32_t m_uiSpectralChannelCount = 0;
  uint32_t m_uiChannelCount = 0;
  uint32_t m_uiComponentCount = 0;
  uint32_t* puiComp = nullptr;
  double* pdOffset = nullptr;
  double* pdGain = nullptr;
  double dGamma = 1.0;

 protected:
  // The arrays are owned by the whole object, which copies and frees them.
  CKvLutParamSpectralCore() = default;
  CKvLutParamSpectralCore(const CKvLutParamSpectralCore&) = delete;
  CKvLutParamSpectralCore& operator=(const CKvLutParamSpectralCore&) = delete;
  ~CKvLutParamSpectralCore() = default;

  // n while the offset and gain arrays exist, else 0.
  uint32_t EntryCount() const;
};

class CKvLutParamSpectralTrueColor : public CKvLutParamSpectralCore<CKvLutParamSpectralTrueColor> {
 public:
  CKvLutParamSpectralTrueColor() = default;
  CKvLutParamSpectralTrueColor(const CKvLutParamSpectralTrueColor& other);
  CKvLutParamSpectralTrueColor& operator=(const CKvLutParamSpectralTrueColor& other);
  ~CKvLutParamSpectralTrueColor();

  // Offsets and gains stay while channels - spectral channels stays.
  int Create(uint32_t spectralChannels, uint32_t channels, uint32_t components,
             const uint32_t* compTable, uint32_t bpc);
  // The palette field is not compared.
  bool operator==(const CKvLutParamSpectralTrueColor& other) const;
  bool operator!=(const CKvLutParamSpectralTrueColor& other) const { return !(*this == other); }

  int32_t GetGradient() const { return m_iGradient; }
  int SetGradient(int32_t gradient);

  int WriteLite(CKvLiteVariantW& w) const;
  int ReadLite(CKvLiteVariantR& r);

  int32_t m_iGradient = -1;  // -1 = none; 1..255 a palette

 private:
  friend class CKvLutParamSpectralCore<CKvLutParamSpectralTrueColor>;
  uint32_t SpectralEntryCount() const { return 1; }
  // The copy; false (and this object empty) when memory ran out.
  bool Assign(const CKvLutParamSpectralTrueColor& other);
  void Release();
};

class CKvLutParamSpectralCustomColor
    : public CKvLutParamSpectralCore<CKvLutParamSpectralCustomColor> {
 public:
  CKvLutParamSpectralCustomColor() = default;
  CKvLutParamSpectralCustomColor(const CKvLutParamSpectralCustomColor& other);
  CKvLutParamSpectralCustomColor& operator=(const CKvLutParamSpectralCustomColor& other);
  ~CKvLutParamSpectralCustomColor();

  // Node count min(nodes, spectral channels); new nodes are white.
  int Create(uint32_t nodes, uint32_t spectralChannels, uint32_t channels, uint32_t components,
             const uint32_t* compTable, uint32_t bpc);
  bool operator==(const CKvLutParamSpectralCustomColor& other) const;
  bool operator!=(const CKvLutParamSpectralCustomColor& other) const { return !(*this == other); }

  uint32_t GetNodeCount() const { return m_uiNodeCount; }
  // 0xFFFFFF past the nodes.
  uint32_t GetNodeColor(uint32_t i) const;
  // Ignored past the nodes; always 0.
  int SetNodeColor(uint32_t i, uint32_t colour);
  // One colour per component into colours (room for GetComponentCount()
  // entries): the node colours interpolated in HSI over the spectral
  // components, white for the others. -9 for null colours.
  int GetComponentColors(uint32_t* colours) const;

  int WriteLite(CKvLiteVariantW& w) const;
  int ReadLite(CKvLiteVariantR& r);

  uint32_t m_uiNodeCount = 0;
  uint32_t* puiColor = nullptr;

 private:
  friend class CKvLutParamSpectralCore<CKvLutParamSpectralCustomColor>;
  uint32_t SpectralEntryCount() const { return m_uiNodeCount; }
  // The copy; false (and this object empty) when memory ran out.
  bool Assign(const CKvLutParamSpectralCustomColor& other);
  void Release();
};

class CKvLutParamSpectralGrouped : public CKvLutParamSpectralCore<CKvLutParamSpectralGrouped> {
 public:
  CKvLutParamSpectralGrouped() = default;
  CKvLutParamSpectralGrouped(const CKvLutParamSpectralGrouped& other);
  CKvLutParamSpectralGrouped& operator=(const CKvLutParamSpectralGrouped& other);
  ~CKvLutParamSpectralGrouped();

  // Group count min(groups, spectral channels); new groups are white and
  // take their sizes from groupSizes (-9 when it is null then).
  int Create(uint32_t groups, const uint32_t* groupSizes, uint32_t spectralChannels,
             uint32_t channels, uint32_t components, const uint32_t* compTable, uint32_t bpc);
  bool operator==(const CKvLutParamSpectralGrouped& other) const;
  bool operator!=(const CKvLutParamSpectralGrouped& other) const { return !(*this == other); }

  uint32_t GetGroupCount() const { return m_uiGroupCount; }
  int GetGroupSizes(const uint32_t** sizes) const;
  uint32_t GetGroupColor(uint32_t i) const;
  int SetGroupColor(uint32_t i, uint32_t colour);

  int WriteLite(CKvLiteVariantW& w) const;
  int ReadLite(CKvLiteVariantR& r);

  uint32_t m_uiGroupCount = 0;
  uint32_t* puiGroupSize = nullptr;
  uint32_t* puiColor = nullptr;

 private:
  friend class CKvLutParamSpectralCore<CKvLutParamSpectralGrouped>;
  uint32_t SpectralEntryCount() const { return m_uiGroupCount; }
  // The copy; false (and this object empty) when memory ran out.
  bool Assign(const CKvLutParamSpectralGrouped& other);
  void Release();
};

// The shared part is compiled once for each class (lut_param_spectral.cpp).
extern template class CKvLutParamSpectralCore<CKvLutParamSpectralTrueColor>;
extern template class CKvLutParamSpectralCore<CKvLutParamSpectralCustomColor>;
extern template class CKvLutParamSpectralCore<CKvLutParamSpectralGrouped>;
