#pragma once

// The document's sliced view: the XY image of the selected plane (or a
// projection along the active loop), the ZY image to its right and the XZ
// image below it, with white crosses at the selected column, row and
// plane, above the loop bar. The toolbar picks the loop that forms the
// third axis ("Active Loop", time and Z loops) and the projection mode
// ("Projection Mode": Slices, Max, Min). Clicking or dragging in an image
// moves the selection; in ZY or XZ the document follows to the selected
// plane when the button is released. The small handle in the corner
// between the images changes how thick ZY and XZ are drawn (the stretch
// of the third axis, zZoom), which the window keeps when it is resized.
// The binary layers of the selected plane are drawn over XY at 70 % when
// shown. Selection, stretch, mode and loop go to related documents
// ("kSyncSliceXY", "kSyncSliceSize", "kSyncSliceProjection",
// "kSyncSliceLoop").
//
// A press, the drags that follow it and the release reach the controller
// as separate events; the controller remembers which image the press
// began in and treats the drags as the tracking of that press.

#include <QComboBox>
#include <QPointer>
#include <array>
#include <cstdint>

#include "app/widgets/custom_image_view.h"
#include "app/windows/base_view_window_controller.h"
#include "views/sliced_images.h"
#include "views/sliced_view_layout.h"

inline const QString kProjectionModeToolbarItemIdentifier = "Projection Mode";

class SlicedViewWindowController final : public BaseViewWindowController,
                                         public CustomImageViewDelegate {
 public:
  // The image views in xyzImageViews order.
  enum ImageSlot { kXY = 0, kZY = 1, kXZ = 2, kHandle = 3 };

  // initWithDocument: the window (750 x 500 content) and its views.
  explicit SlicedViewWindowController(HLVDocument& document);
  ~SlicedViewWindowController() override;

  ViewKind viewKind() const override { return ViewKind::Sliced; }
  // Takes the active loop's position as the selected plane and rebuilds.
  void updateFromDocument() override;
  // Applies the slice keys; true when the selection or the stretch came
  // with the record.
  bool setViewPosition(const SynchroData& data) override;
  void getViewPosition(SynchroData& data) override;
  void windowWillClose() override;
  void windowWillResize(const QSizeF& contentSize) override;

  // --- toolbar ---
  QStringList toolbarDefaultItemIdentifiers() const override;
  QStringList toolbarAllowedItemIdentifiers() const override;
  std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                     bool willBeInsertedIntoToolbar) override;
  void toolbarWillAddItem(ToolbarItem& item) override;
  void toolbarDidRemoveItem(ToolbarItem& item) override;

  // --- actions ---
  void activeLoopChanged();
  void projectionModeChanged();
  // Builds the three images for the current state and shows them.
  void createAndSetNewImages();
  // Lays the views out for a content size (and frames them with resize).
  void calcSizesForImageViewsWithContentSize(const QSizeF& contentSize, bool andDoResize);
  void redizeImageViews();

  // --- the image views' delegate ---
  void mouseDownOnImageView(const ImageViewEvent& event) override;
  void mouseUpOnImageView(const ImageViewEvent& event) override;
  void mouseDraggedOnImageView(const ImageViewEvent& event) override;
  void rightMouseDownOnImageView(const ImageViewEvent&) override {}
  void scrollWheelOnImageView(const ImageViewEvent&) override {}
  bool getOverlayInformation(QString*, QRectF*) override { return false; }

  // --- state (for the tests) ---
  int32_t activeLoopIndex() const { return m_activeLoopIndex; }
  int32_t projectionMode() const { return m_projectionMode; }
  double zZoom() const { return m_zZoom; }
  double zStep() const { return m_zStep; }
  const std::array<int32_t, 3>& xyzDimensions() const { return m_xyzDimensions; }
  const std::array<int32_t, 3>& xyzSelectedSlices() const { return m_xyzSelectedSlices; }
  const SlicedLayout& layout() const { return m_layout; }
  CustomImageView* imageView(ImageSlot slot) const { return m_xyzImageViews[slot]; }
  QComboBox* activeLoopPopUp() const { return m_activeLoopPopUp; }
  QComboBox* projectionModePopUp() const { return m_projectionModePopUp; }
  const SlicedImageSource& imageSource() const { return m_images; }

 private:
  enum class Tracking { None, Handle, XY, ZY, XZ };

  void SetActiveLoop(int32_t loop);
  void SetCrosses();
  // Sets the side images' thickness, clamped, and the stretch that gives
  // it; always, or only when the clamp changed the thickness.
  void ApplyThickness(double thickness, const QSizeF& contentSize, bool onlyWhenClamped);
  // Moves the selection to a point of the tracked image (its own
  // coordinates).
  void TrackTo(Tracking tracking, const QPointF& local);
  QPointF LocalPoint(ImageSlot slot, const ImageViewEvent& event) const;
  void DrawBinaries(QImage& xy, int32_t sequence);
  static void SelectTag(QComboBox* popUp, int32_t tag);

  SlicedImageSource m_images;
  QPointer<QComboBox> m_activeLoopPopUp;
  QPointer<QComboBox> m_projectionModePopUp;
  int32_t m_activeLoopIndex = -1;
  int32_t m_projectionMode = kSliceModeSlices;
  double m_zZoom = 1.0;
  double m_zStep = 4.0;
  std::array<int32_t, 3> m_xyzDimensions{};
  std::array<int32_t, 3> m_xyzSelectedSlices{};
  SlicedLayout m_layout;
  std::array<CustomImageView*, 4> m_xyzImageViews{};  // owned by the content view
  Tracking m_tracking = Tracking::None;
};
