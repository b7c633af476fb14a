/*
 * Keeps the sequence index in step with the ND loop positions and exchanges positions, visible
 * channels and playback state with related documents. A local change goes through
 * NDControlHasChangedPosition, which recomputes the index and then refreshes the histogram, LUT
 * panel, continuous auto contrast, synchronisation and views. viewChanged collects the state into
 * SynchroData, and syncAllRelatingDocuments hands it to every other document that shares this
 * one's URL or deconvolution source. Each receiver applies the data through setNDPosition inside
 * moveAllViews and then updates its window controllers, skipping the sender.
 */
#include <algorithm>
#include <any>

#include "app/document/hlv_document.h"
#include "app/document/plane_read_ahead.h"
#include "app/document/sequence_index.h"
#include "app/document/synchro_data.h"

namespace {

// The synchronisation key of a loop type, or empty for types that do not
// take part.
std::string_view PositionKey(int32_t loopType) {
  switch (loopType) {
    case 1:
      return kSyncPosT;
    case 2:
      return kSyncPosZ;
    case 4:
      return kSyncPosXY;
    default:
      // Loops of any other type are not synchronised.
      return {};
  }
}

// A position within a loop of size items.
int32_t WithinLoop(int32_t position, int32_t size) {
  // size must be at least 1, which each caller checks. With size 10, 12 becomes 9 and -1 becomes
  // 0.
  return std::clamp(position, 0, size - 1);
}

}  // namespace

void HLVDocument::recalculateSeqIndexFromNDControlPos() {
  m_sequenceIndex = SequenceIndexOfLoops(m_ndControlData.loops);
}

void HLVDocument::NDControlHasChangedPosition() {
  const int32_t old = m_sequenceIndex;
  recalculateSeqIndexFromNDControlPos();
  // An unchanged index causes no refresh and no synchronisation.
  if (m_sequenceIndex == old) return;
  CurrentPlaneMoved();
  UpdateLUTsPanel();
  // Continuous auto contrast is recomputed for every new plane.
  if (m_luts != nullptr && m_luts->autoContrastContinuous()) performAutoContrast();
  viewChanged();
  updateAllViews();
}

void HLVDocument::NDControlHasChangedPlayingState() {
  // Planes read ahead for a playback that stopped are of no use.
  if (m_ndControlData.playingLoopIdx < 0) m_readAhead.reset();
  for (size_t i = 0; i < m_windowControllers.size(); ++i)
    if (NDControlProtocol* control = m_windowControllers[i]->ndControl())
      control->updatePlayingStateFromData();
  viewChanged();
}

void HLVDocument::moveOnExperimentAxis(int32_t loopIndex, int32_t position) {
  if (loopIndex < 0 || size_t(loopIndex) >= m_ndControlData.loops.size()) return;
  NDLoopData& loop = m_ndControlData.loops[size_t(loopIndex)];
  // An empty loop always sits at 0.
  loop.loopPos = loop.loopSize > 0 ? WithinLoop(position, loop.loopSize) : 0;
  NDControlHasChangedPosition();
}

void HLVDocument::getNDPosition(SynchroData& data) {
  for (const NDLoopData& loop : m_ndControlData.loops) {
    const std::string_view key = PositionKey(loop.loopType);
    if (loop.loopSize > 0 && !key.empty()) data.set(key, loop.loopPos);
  }
  // This is a pointer to the member, so it is valid only while this document lives; receivers read
  // it during the synchronisation.
  data.set(kSyncC, static_cast<const void*>(&m_visibleChannels));
  data.set(kSyncPlay, m_ndControlData.playingLoopIdx);
  if (m_ndControlData.playingLoopIdx >= 0)
    data.set(kSyncPlayControl, std::any(m_ndControlData.playingNDControl));
}

bool HLVDocument::setNDPosition(const SynchroData& data) {
  bool changed = false;
  if (data.has(kSyncPosT) || data.has(kSyncPosZ) || data.has(kSyncPosXY)) {
    bool moved = false;
    for (NDLoopData& loop : m_ndControlData.loops) {
      const std::string_view key = PositionKey(loop.loopType);
      if (loop.loopSize <= 0 || key.empty() || !data.has(key)) continue;
      // A position from a document with longer loops is held to this one's
      // loop, so that it never names another plane.
      const int32_t position = WithinLoop(data.integer(key), loop.loopSize);
      if (position != loop.loopPos) {
        loop.loopPos = position;
        moved = true;
      }
    }
    if (moved) {
      changed = true;
      // The index is recomputed only after all loops have been moved, so intermediate positions
      // never name a plane.
      recalculateSeqIndexFromNDControlPos();
      CurrentPlaneMoved();
      UpdateLUTsPanel();
      if (m_luts != nullptr && m_luts->autoContrastContinuous()) performAutoContrast();
    }
  }
  if (data.has(kSyncC)) {
    if (const auto* mask = static_cast<const CKvRangeMask*>(data.ptr(kSyncC))) {
      // The sender's channels, over this document's channel count.
      const uint32_t size = m_visibleChannels.GetSize();
      setVisibleChannels(*mask);
      m_visibleChannels.SetSize(size);
    }
    // The data count as changed even when the pointer is null.
    changed = true;
  }
  // A new playing state does not count as changed; it refreshes through
  // NDControlHasChangedPlayingState instead.
  if (data.has(kSyncPlay) && data.integer(kSyncPlay) != m_ndControlData.playingLoopIdx) {
    m_ndControlData.playingLoopIdx = data.integer(kSyncPlay);
    NDControlProtocol* control = nullptr;
    if (const std::any* object = data.object(kSyncPlayControl))
      if (const auto* held = std::any_cast<NDControlProtocol*>(object)) control = *held;
    m_ndControlData.playingNDControl = control;
    NDControlHasChangedPlayingState();
  }
  return changed;
}

void HLVDocument::viewChanged() {
  if (m_environment.appDelegate == nullptr || !m_environment.appDelegate->synchronizeViewEnabled())
    return;
  SynchroData data;
  getNDPosition(data);
  syncAllRelatingDocuments(data, nullptr);
}

void HLVDocument::syncAllRelatingDocuments(const SynchroData& data,
                                           BaseViewWindowControllerProtocol* sender) {
  if (m_environment.documentController == nullptr) return;
  // Documents are related when either of their URLs equals this key, so a deconvolution result and
  // its source follow each other.
  const std::string& key = m_deconvSourceUrl.empty() ? m_absoluteUrl : m_deconvSourceUrl;
  if (key.empty()) return;
  // A copy: a receiving window may open or close documents.
  const std::vector<HLVDocument*> documents = m_environment.documentController->documents();
  for (HLVDocument* other : documents)
    if (other != this && (other->absoluteUrl() == key || other->deconvSourceUrl() == key))
      other->moveAllViews(sender, data);
}

void HLVDocument::moveAllViews(BaseViewWindowControllerProtocol* sender, const SynchroData& data) {
  // changed carries forward from one controller to the next. If the document moved, every
  // controller updates; otherwise updates start at the first controller whose view position
  // changed.
  bool changed = setNDPosition(data);
  for (size_t i = 0; i < m_windowControllers.size(); ++i) {
    BaseViewWindowControllerProtocol* controller = m_windowControllers[i].get();
    if (controller == sender) continue;
    changed = controller->setViewPosition(data) || changed;
    if (!changed) continue;
    if (NDControlProtocol* control = controller->ndControl()) control->updatePosFromData();
    controller->updateFromDocument();
  }
}

void HLVDocument::syncAllViews() {
  // Only the first main-view controller is told.
  for (size_t i = 0; i < m_windowControllers.size(); ++i)
    if (m_windowControllers[i]->viewKind() == ViewKind::Main) {
      m_windowControllers[i]->viewChanged();
      return;
    }
}

void HLVDocument::updateAllViews() {
  for (size_t i = 0; i < m_windowControllers.size(); ++i) {
    BaseViewWindowControllerProtocol* controller = m_windowControllers[i].get();
    // Each controller refreshes its ND control before redrawing from the document.
    if (NDControlProtocol* control = controller->ndControl()) control->updatePosFromData();
    controller->updateFromDocument();
  }
}
