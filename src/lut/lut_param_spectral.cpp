// The three spectral LUT parameter classes. Their common part (counts,
// component table, offsets, gains, gamma) is CKvLutParamSpectralCore, over
// the helpers of lut_param_class_core.h; each class adds its palette, nodes
// or groups.

#include <algorithm>

#include "lut/lut_data_spectral.h"
#include "lut/lut_param_class_core.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_spectral_rules.h"

using namespace kv::detail;

namespace {

// Offsets, gains and component table staged for a spectral Create or copy;
// committed only when every array could be had.
struct StagedSpectral {
  // Each allocating helper is passed this flag. Create and Assign commit the staged arrays only
  // while it is still true.
  bool ok = true;
  std::unique_ptr<uint32_t[]> table;
  std::unique_ptr<double[]> offsets, gains;
};

// Stages only, and never writes to p. The offset and gain arrays are built only when they are not
// kept: offsets start at 0.0 and gains at 1.0.
template <class P>
StagedSpectral StageCreate(const P& p, uint32_t channels, uint32_t components,
                           const uint32_t* compTable, uint32_t entries, bool keepEntries) {
  StagedSpectral s;
  // Tells StagedTable whether the channel and component counts match the stored ones.
  const bool countsStay = channels == p.m_uiChannelCount && components == p.m_uiComponentCount;
  s.table = StagedTable(p.puiComp, countsStay, channels, compTable, &s.ok);
  if (!keepEntries) {
    s.offsets = FilledArray<double>(entries, 0.0, &s.ok);
    s.gains = FilledArray<double>(entries, 1.0, &s.ok);
  }
  return s;
}

// Moves the staged arrays into p, and sets the counts only after the move. When entries are kept,
// the existing offset and gain values survive the Create.
template <class P>
void CommitCreate(P& p, StagedSpectral& s, uint32_t spectral, uint32_t channels,
                  uint32_t components, uint32_t bpc, bool keepEntries) {
  Adopt(p.puiComp, std::move(s.table));
  if (!keepEntries) {
    Adopt(p.pdOffset, std::move(s.offsets));
    Adopt(p.pdGain, std::move(s.gains));
  }
  p.m_uiBpc = bpc;
  p.m_uiSpectralChannelCount = spectral;
  p.m_uiChannelCount = channels;
  p.m_uiComponentCount = components;
}

// The offset/gain arrays stay while channels - spectral channels (and the
// node or group count k) stay.
template <class P>
bool KeepsEntries(const P& p, uint32_t spectral, uint32_t channels, uint32_t storedK, uint32_t k) {
  // Both arrays must already exist. The ordinary-channel count and the spectral entry count k must
  // be unchanged. For example, 3 spectral of 5 channels followed by 4 of 6 keeps the entries,
  // because 2 ordinary channels remain in both cases.
  return p.pdOffset && p.pdGain &&
         p.m_uiChannelCount - p.m_uiSpectralChannelCount == channels - spectral && storedK == k;
}

// Copies the source's table, offsets and gains at the counts the source reports. All three copies
// share the one ok flag.
template <class P>
StagedSpectral StageCopy(const P& other, uint32_t entries) {
  StagedSpectral s;
  s.table = CopiedArray(other.puiComp, other.m_uiChannelCount, &s.ok);
  s.offsets = CopiedArray(other.pdOffset, entries, &s.ok);
  s.gains = CopiedArray(other.pdGain, entries, &s.ok);
  return s;
}

// Gamma and depth come from the source only here, after the staged copies have succeeded.
template <class P>
void CommitCopy(P& p, const P& other, StagedSpectral& s) {
  Adopt(p.puiComp, std::move(s.table));
  Adopt(p.pdOffset, std::move(s.offsets));
  Adopt(p.pdGain, std::move(s.gains));
  p.m_uiBpc = other.m_uiBpc;
  p.m_uiSpectralChannelCount = other.m_uiSpectralChannelCount;
  p.m_uiChannelCount = other.m_uiChannelCount;
  p.m_uiComponentCount = other.m_uiComponentCount;
  p.dGamma = other.dGamma;
}

// Frees the shared arrays and zeroes the counts. m_uiBpc and dGamma are left as they were.
template <class P>
void ReleaseSpectral(P& p) {
  DeleteArray(p.puiComp);
  DeleteArray(p.pdOffset);
  DeleteArray(p.pdGain);
  p.m_uiSpectralChannelCount = 0;
  p.m_uiChannelCount = 0;
  p.m_uiComponentCount = 0;
}

// Colours are stored as given, and the getters hand back only the low 24 bits.
uint32_t Low24(uint32_t colour) {
  return colour & 0xFFFFFF;
}

}  // namespace

// ---- the shared part -----------------------------------------------------

template <class D>
uint32_t CKvLutParamSpectralCore<D>::EntryCount() const {
  // Returns the ordinary channels plus the derived class's spectral entries. Create sizes the
  // arrays as channels - spectral + k. Without both arrays the count is 0, so every entry getter
  // and setter sees an empty range.
  if (!pdOffset || !pdGain) return 0;
  return m_uiChannelCount - m_uiSpectralChannelCount +
         static_cast<const D&>(*this).SpectralEntryCount();
}

template <class D>
void CKvLutParamSpectralCore<D>::Reset() {
  ResetEntries(*this, EntryCount());
}

template <class D>
bool CKvLutParamSpectralCore<D>::IsDefault() const {
  return EntriesDefault(*this, EntryCount());
}

template <class D>
int CKvLutParamSpectralCore<D>::GetCompTable(const uint32_t** table) const {
  if (!table) return KV_ERR_INVALID_DATA;
  *table = puiComp;
  return KV_OK;
}

template <class D>
uint32_t CKvLutParamSpectralCore<D>::GetSpectralComponentCount() const {
  return TableSumOf(puiComp, m_uiSpectralChannelCount);
}

template <class D>
double CKvLutParamSpectralCore<D>::GetOffset(uint32_t i) const {
  return EntryOffset(*this, EntryCount(), i);
}

template <class D>
double CKvLutParamSpectralCore<D>::GetGain(uint32_t i) const {
  return EntryGain(*this, EntryCount(), i);
}

template <class D>
int CKvLutParamSpectralCore<D>::SetOffset(uint32_t i, double v) {
  return SetEntry(pdOffset, EntryCount(), i, v);
}

template <class D>
int CKvLutParamSpectralCore<D>::SetGain(uint32_t i, double v) {
  return SetEntry(pdGain, EntryCount(), i, v);
}

template <class D>
int CKvLutParamSpectralCore<D>::SetGamma(double g) {
  dGamma = g;
  return KV_OK;
}

// The members are defined only in this file, so each of the three classes needs an explicit
// instantiation here.
template class CKvLutParamSpectralCore<CKvLutParamSpectralTrueColor>;
template class CKvLutParamSpectralCore<CKvLutParamSpectralCustomColor>;
template class CKvLutParamSpectralCore<CKvLutParamSpectralGrouped>;

// ---- true colour ---------------------------------------------------------

CKvLutParamSpectralTrueColor::CKvLutParamSpectralTrueColor(
    const CKvLutParamSpectralTrueColor& other)
    : CKvLutParamSpectralTrueColor() {
  *this = other;
}

// Frees all owned arrays through the class's own Release.
CKvLutParamSpectralTrueColor::~CKvLutParamSpectralTrueColor() {
  Release();
}

void CKvLutParamSpectralTrueColor::Release() {
  ReleaseSpectral(*this);
}

CKvLutParamSpectralTrueColor& CKvLutParamSpectralTrueColor::operator=(
    const CKvLutParamSpectralTrueColor& other) {
  if (this != &other) Assign(other);
  return *this;
}

// Stages the copies before Release, so the source is fully read before anything here is freed. The
// gradient is copied even on failure. After a failure the object is left released with counts of 0
// and returns false, while operator= returns *this either way.
bool CKvLutParamSpectralTrueColor::Assign(const CKvLutParamSpectralTrueColor& other) {
  StagedSpectral s = StageCopy(other, other.EntryCount());
  Release();
  m_iGradient = other.m_iGradient;
  if (!s.ok) return false;
  CommitCopy(*this, other, s);
  return true;
}

// CheckSpectralCreate runs before anything is staged. A nonzero code from it is returned unchanged
// and leaves the object untouched.
int CKvLutParamSpectralTrueColor::Create(uint32_t spectralChannels, uint32_t channels,
                                         uint32_t components, const uint32_t* compTable,
                                         uint32_t bpc) {
  if (int rc = CheckSpectralCreate(spectralChannels, channels, components, compTable, bpc))
    return rc;
  // True colour always has one spectral entry, so both the stored and the requested k are 1.
  const bool keep = KeepsEntries(*this, spectralChannels, channels, 1, 1);
  StagedSpectral s =
      StageCreate(*this, channels, components, compTable, channels - spectralChannels + 1, keep);
  // The object is left unchanged on allocation failure, because nothing was committed.
  if (!s.ok) return KV_ERR_NO_MEMORY;
  CommitCreate(*this, s, spectralChannels, channels, components, bpc, keep);
  return KV_OK;
}

bool CKvLutParamSpectralTrueColor::operator==(const CKvLutParamSpectralTrueColor& other) const {
  return SameSpectralCore(*this, EntryCount(), other, other.EntryCount());
}

int CKvLutParamSpectralTrueColor::SetGradient(int32_t gradient) {
  m_iGradient = gradient;
  return KV_OK;
}

// ---- custom colours ------------------------------------------------------

CKvLutParamSpectralCustomColor::CKvLutParamSpectralCustomColor(
    const CKvLutParamSpectralCustomColor& other)
    : CKvLutParamSpectralCustomColor() {
  *this = other;
}

CKvLutParamSpectralCustomColor::~CKvLutParamSpectralCustomColor() {
  Release();
}

void CKvLutParamSpectralCustomColor::Release() {
  ReleaseSpectral(*this);
  DeleteArray(puiColor);
  m_uiNodeCount = 0;
}

CKvLutParamSpectralCustomColor& CKvLutParamSpectralCustomColor::operator=(
    const CKvLutParamSpectralCustomColor& other) {
  if (this != &other) Assign(other);
  return *this;
}

// The palette is copied into the same ok flag as the shared arrays. Any failed copy leaves this
// object released and returns false.
bool CKvLutParamSpectralCustomColor::Assign(const CKvLutParamSpectralCustomColor& other) {
  StagedSpectral s = StageCopy(other, other.EntryCount());
  auto colours = CopiedArray(other.puiColor, other.m_uiNodeCount, &s.ok);
  Release();
  if (!s.ok) return false;
  CommitCopy(*this, other, s);
  Adopt(puiColor, std::move(colours));
  m_uiNodeCount = other.m_uiNodeCount;
  return true;
}

int CKvLutParamSpectralCustomColor::Create(uint32_t nodes, uint32_t spectralChannels,
                                           uint32_t channels, uint32_t components,
                                           const uint32_t* compTable, uint32_t bpc) {
  if (int rc = CheckSpectralCreate(spectralChannels, channels, components, compTable, bpc))
    return rc;
  // There are never more nodes than spectral channels. For example, 5 nodes over 3 spectral
  // channels give k = 3, and channels - 3 + 3 entries.
  const uint32_t k = nodes < spectralChannels ? nodes : spectralChannels;
  const bool keep = KeepsEntries(*this, spectralChannels, channels, m_uiNodeCount, k);
  StagedSpectral s =
      StageCreate(*this, channels, components, compTable, channels - spectralChannels + k, keep);
  std::unique_ptr<uint32_t[]> colours;
  // A fresh palette starts all white. When entries are kept, the stored colours stay as they are.
  if (!keep) colours = FilledArray<uint32_t>(k, kWhite, &s.ok);
  if (!s.ok) return KV_ERR_NO_MEMORY;
  CommitCreate(*this, s, spectralChannels, channels, components, bpc, keep);
  if (!keep) Adopt(puiColor, std::move(colours));
  // Set even when the arrays are kept, which is valid because keeping requires the stored node
  // count to equal k.
  m_uiNodeCount = k;
  return KV_OK;
}

bool CKvLutParamSpectralCustomColor::operator==(const CKvLutParamSpectralCustomColor& other) const {
  return m_uiNodeCount == other.m_uiNodeCount &&
         SameSpectralCore(*this, EntryCount(), other, other.EntryCount()) &&
         SameArray(puiColor, other.puiColor, m_uiNodeCount);
}

uint32_t CKvLutParamSpectralCustomColor::GetNodeColor(uint32_t i) const {
  // An out-of-range index, or a missing palette, reads as white.
  return i < m_uiNodeCount && puiColor ? Low24(puiColor[i]) : kWhite;
}

int CKvLutParamSpectralCustomColor::SetNodeColor(uint32_t i, uint32_t colour) {
  // Out-of-range writes are dropped and still report KV_OK.
  if (i < m_uiNodeCount && puiColor) puiColor[i] = colour;
  return KV_OK;
}

int CKvLutParamSpectralCustomColor::GetComponentColors(uint32_t* colours) const {
  if (!colours) return KV_ERR_INVALID_DATA;
  // The spectral run never reaches past the caller's component count, even
  // when the table was left unchecked (component count 0).
  const uint32_t s = std::min(GetSpectralComponentCount(), m_uiComponentCount);
  // Components past the spectral run, including those of the ordinary channels, stay white.
  std::fill_n(colours, m_uiComponentCount, kWhite);
  // A single node colours the whole spectral run. Several nodes are spread over it by
  // SpreadNodeColors, and no nodes leave it white.
  if (m_uiNodeCount == 1 && puiColor) std::fill_n(colours, s, Low24(puiColor[0]));
  if (m_uiNodeCount > 1 && puiColor) SpreadNodeColors(puiColor, m_uiNodeCount, colours, s);
  return KV_OK;
}

// ---- colour groups -------------------------------------------------------

CKvLutParamSpectralGrouped::CKvLutParamSpectralGrouped(const CKvLutParamSpectralGrouped& other)
    : CKvLutParamSpectralGrouped() {
  *this = other;
}

CKvLutParamSpectralGrouped::~CKvLutParamSpectralGrouped() {
  Release();
}

void CKvLutParamSpectralGrouped::Release() {
  ReleaseSpectral(*this);
  DeleteArray(puiGroupSize);
  DeleteArray(puiColor);
  m_uiGroupCount = 0;
}

CKvLutParamSpectralGrouped& CKvLutParamSpectralGrouped::operator=(
    const CKvLutParamSpectralGrouped& other) {
  if (this != &other) Assign(other);
  return *this;
}

bool CKvLutParamSpectralGrouped::Assign(const CKvLutParamSpectralGrouped& other) {
  StagedSpectral s = StageCopy(other, other.EntryCount());
  auto sizes = CopiedArray(other.puiGroupSize, other.m_uiGroupCount, &s.ok);
  auto colours = CopiedArray(other.puiColor, other.m_uiGroupCount, &s.ok);
  Release();
  if (!s.ok) return false;
  CommitCopy(*this, other, s);
  Adopt(puiGroupSize, std::move(sizes));
  Adopt(puiColor, std::move(colours));
  m_uiGroupCount = other.m_uiGroupCount;
  return true;
}

int CKvLutParamSpectralGrouped::Create(uint32_t groups, const uint32_t* groupSizes,
                                       uint32_t spectralChannels, uint32_t channels,
                                       uint32_t components, const uint32_t* compTable,
                                       uint32_t bpc) {
  if (int rc = CheckSpectralCreate(spectralChannels, channels, components, compTable, bpc))
    return rc;
  // There are never more groups than spectral channels, in the same way as the custom-colour
  // nodes.
  const uint32_t k = groups < spectralChannels ? groups : spectralChannels;
  const bool keep = KeepsEntries(*this, spectralChannels, channels, m_uiGroupCount, k);
  // Group sizes are required only when new arrays are built. When entries are kept, groupSizes is
  // not read and the stored sizes and colours stay.
  if (!keep && k > 0 && !groupSizes) return KV_ERR_INVALID_DATA;
  StagedSpectral s =
      StageCreate(*this, channels, components, compTable, channels - spectralChannels + k, keep);
  std::unique_ptr<uint32_t[]> colours, sizes;
  if (!keep) {
    colours = FilledArray<uint32_t>(k, kWhite, &s.ok);
    // Copies k sizes from the caller, so groupSizes must hold at least k values.
    sizes = CopiedArray(groupSizes, k, &s.ok);
  }
  if (!s.ok) return KV_ERR_NO_MEMORY;
  CommitCreate(*this, s, spectralChannels, channels, components, bpc, keep);
  if (!keep) {
    Adopt(puiColor, std::move(colours));
    Adopt(puiGroupSize, std::move(sizes));
  }
  // Valid even when the arrays are kept, because keeping requires the stored group count to equal
  // k.
  m_uiGroupCount = k;
  return KV_OK;
}

bool CKvLutParamSpectralGrouped::operator==(const CKvLutParamSpectralGrouped& other) const {
  return m_uiGroupCount == other.m_uiGroupCount &&
         SameSpectralCore(*this, EntryCount(), other, other.EntryCount()) &&
         SameArray(puiColor, other.puiColor, m_uiGroupCount) &&
         SameArray(puiGroupSize, other.puiGroupSize, m_uiGroupCount);
}

int CKvLutParamSpectralGrouped::GetGroupSizes(const uint32_t** sizes) const {
  if (!sizes) return KV_ERR_INVALID_DATA;
  *sizes = puiGroupSize;
  return KV_OK;
}

// An out-of-range index, or a missing colour array, reads as white.
uint32_t CKvLutParamSpectralGrouped::GetGroupColor(uint32_t i) const {
  return i < m_uiGroupCount && puiColor ? Low24(puiColor[i]) : kWhite;
}

int CKvLutParamSpectralGrouped::SetGroupColor(uint32_t i, uint32_t colour) {
  // Out-of-range writes are dropped and still report KV_OK.
  if (i < m_uiGroupCount && puiColor) puiColor[i] = colour;
  return KV_OK;
}
