#pragma once

// The document's first and main window: its current plane (with the binary
// layers when they are switched on) in a scroll view at a zoom factor,
// above the loop bar and the bottom bar every view window has. It offers
// the attachment item, the zoom items, a context menu and the
// deconvolution text drawn over the image. The image is drawn centred and
// unscaled at its display size (pixels x zoom) in an image view at least
// as large as the clip area.

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QSlider>

#include "app/widgets/custom_image_view.h"
#include "app/windows/display_frames.h"
#include "app/windows/base_view_window_controller.h"

class QMenu;
class ScrollView;

inline const QString kAttachmentToolbarItemIdentifier = "Attachment";
inline const QString kZoomModeToolbarItemIdentifier = "Zoom Mode";
inline const QString kZoomSliderToolbarItemIdentifier = "Zoom Slider";
inline const QString kZoomInToolbarItemIdentifier = "Zoom In";
inline const QString kZoomOutToolbarItemIdentifier = "Zoom Out";

class MainViewWindowController final : public BaseViewWindowController,
                                       public CustomImageViewDelegate {
 public:
  // initWithDocument: makes the window (850 x 600 content) and its views,
  // and fits the image.
  explicit MainViewWindowController(HLVDocument& document);
  ~MainViewWindowController() override;

  ViewKind viewKind() const override { return ViewKind::Main; }
  void updateFromDocument() override;
  void getViewPosition(SynchroData& data) override;
  bool setViewPosition(const SynchroData& data) override;

  // --- toolbar ---
  QStringList toolbarDefaultItemIdentifiers() const override;
  QStringList toolbarAllowedItemIdentifiers() const override;
  std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                     bool willBeInsertedIntoToolbar) override;
  void toolbarWillAddItem(ToolbarItem& item) override;
  void toolbarDidRemoveItem(ToolbarItem& item) override;

  // --- the image view's delegate ---
  void mouseDownOnImageView(const ImageViewEvent&) override {}
  void mouseUpOnImageView(const ImageViewEvent&) override {}
  void mouseDraggedOnImageView(const ImageViewEvent& event) override;
  void rightMouseDownOnImageView(const ImageViewEvent& event) override;
  void scrollWheelOnImageView(const ImageViewEvent& event) override;
  bool getOverlayInformation(QString* text, QRectF* rect) override;

  // --- actions ---
  void toggleNDInformation();
  void toggleNDInformationPosition();
  void toggleComponentInColor();
  void showImageInfo();
  void openAttachment();
  // The context menu for a right click, parented to the window (the caller
  // may delete it earlier).
  QMenu* makeContextMenu();

  // --- zoom, panning and resizing ---
  void zoomToBestFit();
  // Zooms to the current zoom about p, a point relative to the origin of
  // the visible rectangle, keeping the image point under p there.
  void zoomToPos(const QPointF& p);
  void zoomInClicked();
  void zoomOutClicked();
  void zoomSliderChanged();
  void zoomModeClicked();
  void viewDidScroll();
  void updateZoomSliderOnToobar();
  void updateZoomMode();
  void windowWillResize(const QSizeF& contentSize) override;

  void windowWillClose() override;

  // --- state (for the application and the tests) ---
  double zoom() const { return m_zoom; }
  int32_t zoomModeWhileSizing() const { return m_zoomModeWhileSizing; }
  bool viewNDInformation() const { return m_viewNDInformation; }
  bool ndInformationPosition() const { return m_ndInformationPosition; }
  ScrollView* scrollView() const { return m_scrollView; }
  CustomImageView* imageView() const { return m_imageView; }
  QSlider* zoomSlider() const { return m_zoomSlider; }
  ToolbarItem* zoomSliderToolbarItem() const { return m_zoomSliderToolbarItem; }
  SegmentedControl* zoomModeControl() const { return m_zoomModeControl; }
  const DisplayFrames& frames() const { return m_frames; }

 private:
  // The document's image at its position (with the binary layers when
  // shown), drawn into one of the window's frames; a non-null reduced gets
  // its reduction when it was drawn ahead and reduced (DisplayFrames::draw).
  QImage CurrentImage(QImage* reduced = nullptr);
  QSizeF PixelSize() const;
  void SetImageViewFrame(const QRectF& frame);
  void Redisplay();
  QPointF ClipCentre() const;

  DisplayFrames m_frames;
  ScrollView* m_scrollView = nullptr;      // owned by the content view
  CustomImageView* m_imageView = nullptr;  // owned by the scroll view
  QPointer<QSlider> m_zoomSlider;
  ToolbarItem* m_zoomSliderToolbarItem = nullptr;  // held by the toolbar
  QPointer<SegmentedControl> m_zoomModeControl;
  double m_zoom = 1.0;
  int32_t m_zoomModeWhileSizing = 1;
  bool m_viewNDInformation = true;
  bool m_ndInformationPosition = false;
  bool m_applyingViewPosition = false;
};
