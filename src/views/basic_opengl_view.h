#pragma once

// The volume view: an OpenGL widget that shows the Z stack of its
// document's current position as a translucent block, ray-cast on the GPU
// (see volume_renderer.h), turned with a virtual trackball, moved and
// zoomed with the other buttons and the wheel, spinning on after a flick,
// at reduced quality while the user interacts, and kept in step with the
// volume views of related documents through SynchroData records.
//
// Without a usable OpenGL context or with programs that do not build, the
// view stays empty and says why in the log.

#include <QOpenGLWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "views/volume_move_tracker.h"
#include "views/volume_renderer.h"
#include "views/volume_texture.h"

class BaseViewWindowControllerProtocol;
class HLVDocument;
class QTimer;
class QtVolumeGL;
class SynchroData;

class BasicOpenGLView final : public QOpenGLWidget {
  Q_OBJECT

 public:
  // initWithFrame: the fields at their initial values.
  explicit BasicOpenGLView(QWidget* parent = nullptr);
  ~BasicOpenGLView() override;

  // --- the document and its texture ---
  void setDocument(HLVDocument* document);
  void setVolumeBoxSizes(double zScale);
  // Rebuilds the texture from the document's current position (deferred
  // to the first frame while the view has no OpenGL yet).
  void updateFromDoc();
  // The window controller that sends synchronisation records (borrowed).
  void setController(BaseViewWindowControllerProtocol* controller) { m_controller = controller; }

  // --- rendering ---
  void setRenderMode(int32_t mode);
  void setRenderFlags(uint32_t flags);
  int32_t renderMode() const { return m_settings.renderMode; }
  uint32_t renderFlags() const { return m_settings.renderFlags; }
  const VolumeBoxSizes& volumeBoxSizes() const { return m_boxSizes; }
  const VolumeTextureSize& textureSize() const { return m_textureSize; }
  const VolumeCamera& camera() const { return m_camera; }
  bool interactiveMode() const { return m_interactiveMode; }
  int32_t maxDVRSteps() const { return m_settings.maxDVRSteps; }
  void renderTargetSize(int32_t& width, int32_t& height) const;
  // Whether the view could set up its OpenGL and programs.
  bool renderingReady() const;
  // Textures built so far (for the tests: updates that change nothing the
  // texture shows build none).
  int32_t textureBuilds() const { return m_textureBuilds; }

  // --- interaction and synchronisation ---
  void bestFit();
  void viewChanged(bool force);
  void getViewPosition(SynchroData& data) const;
  bool setViewPosition(const SynchroData& data);
  void startInteractiveMode();
  void setInteractiveMode(bool on);
  // Stops both timers; sent before the view goes.
  void releaseOGL();

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Seconds on the monotonic clock, for gesture speeds and send throttling.
  static double Now();
  // The gestures, in view coordinates with y growing upwards.
  void LeftMouseDown(double x, double y, Qt::KeyboardModifiers modifiers);
  void StartMoveOrZoom(bool zoom);
  void MouseDragged(double x, double y, double deltaX, double deltaY);
  void MouseUp(double x, double y);
  void CommitRotation();
  void AnimationTick();
  void InteractiveTick();
  void CalcRenderTargetSizes();
  // The texture of the document's stack into m_pendingTexels.
  void BuildTexture();
  void UploadTexture();

  HLVDocument* m_document = nullptr;
  BaseViewWindowControllerProtocol* m_controller = nullptr;
  int32_t m_slicesCnt = 0;
  VolumeTextureSize m_textureSize;
  double m_textureTwMul = 1.0;
  VolumeBoxSizes m_boxSizes;
  int32_t m_fadeAlphaLUT[256];
  std::vector<uint8_t> m_pendingTexels;
  bool m_textureDirty = false;
  VolumeTextureInputs m_builtInputs;  // what the texture shown was built from
  VolumeLayerCache m_layerCache;
  int32_t m_textureBuilds = 0;

  std::unique_ptr<QtVolumeGL> m_gl;
  bool m_glReady = false;
  VolumeRenderSettings m_settings;
  VolumeCamera m_camera;
  double m_lastViewWidth = 0.0;
  double m_lastViewHeight = 0.0;
  int32_t m_renderTargetWidth = 2;
  int32_t m_renderTargetHeight = 2;
  bool m_interactiveMode = false;

  bool m_isRotating = false;
  bool m_isMoving = false;
  bool m_isZooming = false;
  double m_lastX = 0.0;  // the previous drag position, for the deltas
  double m_lastY = 0.0;
  CVolumeMoveTracker m_mouseMoveTracker;
  QTimer* m_timer = nullptr;             // animation, every 1/60 s
  QTimer* m_interactiveTimer = nullptr;  // while interacting, every 2 s
  double m_lastTimerTime = 0.0;
};
