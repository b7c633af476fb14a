// The volume view in step with the volume views of related documents.

#include <any>
#include <cmath>
#include <vector>

#include "app/document/app_roles.h"
#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "views/basic_opengl_view.h"
#include "views/trackball.h"

namespace {

// When any volume view last sent its state, shared by all of them.
double& LastSendTime() {
  static double time = -1e300;
  return time;
}

// The numbers of an array the record holds under key, when it holds at
// least count of them and all are finite.
template <typename T>
const std::vector<T>* Numbers(const SynchroData& data, std::string_view key, size_t count) {
  const std::any* object = data.object(key);
  const auto* numbers = object != nullptr ? std::any_cast<std::vector<T>>(object) : nullptr;
  if (numbers == nullptr || numbers->size() < count) return nullptr;
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite((*numbers)[i])) return nullptr;
  return numbers;
}

}  // namespace

void BasicOpenGLView::viewChanged(bool force) {
  if (m_document == nullptr) return;
  const AppDelegateRole* app = m_document->environment().appDelegate;
  if (app == nullptr || !app->synchronizeViewEnabled()) return;
  const double now = Now();
  if (!force && now - LastSendTime() <= 0.1) return;
  SynchroData data;
  getViewPosition(data);
  m_document->syncAllRelatingDocuments(data, m_controller);
  LastSendTime() = now;
}

void BasicOpenGLView::getViewPosition(SynchroData& data) const {
  data.set(kSyncVolumeBoxSize, std::any(std::vector<double>{m_boxSizes.x, m_boxSizes.y, m_boxSizes.z}));
  data.set(kSyncVolumePos,
           std::any(std::vector<double>{m_camera.posX, m_camera.posY, m_camera.posZ}));
  float rotation[4];
  std::copy(std::begin(m_camera.volumeRot), std::end(m_camera.volumeRot), rotation);
  if (m_isRotating && m_camera.trackBallRot[0] != 0.0f)
    TrackballAddRotation(m_camera.trackBallRot, rotation);
  data.set(kSyncVolumeVolumeRot, std::any(std::vector<float>(rotation, rotation + 4)));
  data.set(kSyncVolumeMode, m_settings.renderMode);
  data.set(kSyncVolumeFlags, static_cast<int32_t>(m_settings.renderFlags));
}

bool BasicOpenGLView::setViewPosition(const SynchroData& data) {
  // Values from another document are used only when they describe a box,
  // a position and a rotation this view can draw.
  if (const auto* box = Numbers<double>(data, kSyncVolumeBoxSize, 3)) {
    const VolumeBoxSizes sizes = {(*box)[0], (*box)[1], (*box)[2]};
    if (VolumeBoxIsDrawable(sizes)) m_boxSizes = sizes;
  }
  if (const auto* pos = Numbers<double>(data, kSyncVolumePos, 3)) {
    m_camera.posX = (*pos)[0];
    m_camera.posY = (*pos)[1];
    m_camera.posZ = std::clamp((*pos)[2], -750.0, -1.0);
  }
  if (const auto* rot = Numbers<float>(data, kSyncVolumeVolumeRot, 4))
    std::copy(rot->begin(), rot->begin() + 4, m_camera.volumeRot);
  bool modeChanged = false;
  if (data.has(kSyncVolumeMode) && data.integer(kSyncVolumeMode) != m_settings.renderMode) {
    m_settings.renderMode = data.integer(kSyncVolumeMode);
    modeChanged = true;
  }
  if (data.has(kSyncVolumeFlags))
    m_settings.renderFlags = static_cast<uint32_t>(data.integer(kSyncVolumeFlags));
  update();
  return modeChanged;
}
