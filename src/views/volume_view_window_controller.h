#pragma once

// The document's volume window: one BasicOpenGLView filling the window
// above the loop bar, with a "Render Mode" pop-up (AlphaBlend, MaxIP,
// MinIP) and "Renderer Options" segments (box outline, axes gizmo, zoom to
// fit) in its toolbar. It hands document updates and synchronisation
// records on to the view.

#include <QComboBox>
#include <QPointer>
#include <cstdint>

#include "app/windows/base_view_window_controller.h"

class BasicOpenGLView;

inline const QString kRenderModeToolbarItemIdentifier = "Render Mode";
inline const QString kRendererOptionsToolbarItemIdentifier = "Renderer Options";

// Pixels per slice: the Z step (1 when it is 0, its size when negative)
// over the pixel size when the image is calibrated with a usable pixel
// size, else 4.
float VolumeZStepPixels(double zStep, bool calibrated, double calibration);

class VolumeViewWindowController final : public BaseViewWindowController {
 public:
  // initWithDocument: the window (700 x 500 content) and the view.
  explicit VolumeViewWindowController(HLVDocument& document);
  ~VolumeViewWindowController() override;

  ViewKind viewKind() const override { return ViewKind::Volume; }
  void updateFromDocument() override;
  bool setViewPosition(const SynchroData& data) override;
  void getViewPosition(SynchroData& data) override;
  void windowWillClose() override;

  // --- toolbar ---
  QStringList toolbarDefaultItemIdentifiers() const override;
  QStringList toolbarAllowedItemIdentifiers() const override;
  std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                     bool willBeInsertedIntoToolbar) override;
  void toolbarWillAddItem(ToolbarItem& item) override;
  void toolbarDidRemoveItem(ToolbarItem& item) override;

  // --- actions ---
  void renderModeChanged();
  void rendererOptionsSegmentedControlClicked(SegmentedControl& sender);

  // --- state (for the tests) ---
  BasicOpenGLView* openGLView() const { return m_openGLView; }
  QComboBox* renderModePopUp() const { return m_renderModePopUp; }
  uint32_t renderFlags() const { return m_renderFlags; }
  int32_t renderMode() const { return m_renderMode; }
  float zStep() const { return m_zStep; }

 private:
  uint32_t m_renderFlags = 3;
  int32_t m_renderMode = 0;
  float m_zZoom = 1.0f;
  float m_zStep = 1.0f;
  QPointer<QComboBox> m_renderModePopUp;
  BasicOpenGLView* m_openGLView = nullptr;  // owned by the content view
};
