/*
 * Runs a volume window whose content view holds one BasicOpenGLView. The constructor works out the
 * Z step in pixels from the input file, builds the window, then gives the view its document, box
 * scale, render mode and flags. Document updates and synchronisation records go to the base class
 * first and then to the view. The toolbar delegate methods build a render-mode combo box and a
 * three-segment options control, keep a guarded pointer to the combo while it is in the toolbar,
 * and set the segment selection from the flags. The two action methods change the mode or flags,
 * hand them to the view and repaint.
 */
#include "views/volume_view_window_controller.h"

#include <QComboBox>
#include <cmath>

#include "app/document/hlv_document.h"
#include "app/platform/localized.h"
#include "app/widgets/bottom_up_view.h"
#include "app/widgets/bundle_images.h"
#include "metadata/picture_metadata.h"
#include "views/basic_opengl_view.h"
#include "views/volume_renderer.h"

namespace {

// The window's content frame; its size is 700 x 500.
const QRect kContentRect(500, 500, 700, 500);
constexpr int kRenderModes = 3;
// Indexed by render mode. Each combo entry stores its index as item data, so m_renderMode is
// always a position in this table.
const char* const kRenderModeNames[kRenderModes] = {"AlphaBlend", "MaxIP", "MinIP"};

}  // namespace

float VolumeZStepPixels(double zStep, bool calibrated, double calibration) {
  float step = std::fabs(static_cast<float>(zStep));
  // A NaN or infinite step is treated like 0 and becomes 1.
  if (step == 0.0f || !std::isfinite(step)) step = 1.0f;
  // For example, a step of -0.3 with calibration 0.1 gives 3. Without a usable calibration the
  // step is ignored and 4 is returned.
  if (calibrated && calibration > 0.0 && std::isfinite(calibration))
    return static_cast<float>(step / calibration);
  return 4.0f;
}

VolumeViewWindowController::VolumeViewWindowController(HLVDocument& document)
    : BaseViewWindowController(document) {
  m_renderFlags = kVolumeFlagAxes | kVolumeFlagOutline;
  m_renderMode = 0;
  m_zZoom = 1.0f;
  // Without an input file, m_zStep keeps its member default of 1.
  if (const InputFileProtocol* file = document.inputFile()) {
    const SKvPictureMetadata* metadata = file->pictureMetadata();
    m_zStep = VolumeZStepPixels(file->experiment()->zStep, metadata != nullptr && metadata->bCalibrated,
                                metadata != nullptr ? metadata->dCalibration : 0.0);
  }
  // Must come before contentView() and viewBottom() are used below.
  initWithDocument(kContentRect);

  const QRectF content = contentView()->bounds();
  const double bottom = viewBottom();
  m_openGLView = new BasicOpenGLView;
  m_openGLView->setController(this);
  m_openGLView->setDocument(&document);
  // The box scale is the Z zoom times the pixels per slice; for example, zoom 1 and step 3 give 3.
  m_openGLView->setVolumeBoxSizes(double(m_zZoom) * m_zStep);
  m_openGLView->setRenderMode(m_renderMode);
  m_openGLView->setRenderFlags(m_renderFlags);
  // The view starts at viewBottom and fills the rest of the content. Both sizable flags make it
  // follow the window's size.
  contentView()->addSubview(m_openGLView, QRectF(0, bottom, content.width(), content.height() - bottom),
                            BottomUpView::kWidthSizable | BottomUpView::kHeightSizable);
}

VolumeViewWindowController::~VolumeViewWindowController() {
  if (m_openGLView != nullptr) {
    m_openGLView->releaseOGL();
    // Clears the back-pointer set in the constructor, so the view keeps no pointer to this
    // destroyed controller.
    m_openGLView->setController(nullptr);
  }
}

void VolumeViewWindowController::updateFromDocument() {
  BaseViewWindowController::updateFromDocument();
  m_openGLView->updateFromDoc();
  m_openGLView->update();
}

bool VolumeViewWindowController::setViewPosition(const SynchroData& data) {
  const bool frame = BaseViewWindowController::setViewPosition(data);
  // Both calls always run, so the view is positioned even when the base class already reports a
  // change.
  const bool view = m_openGLView->setViewPosition(data);
  return frame || view;
}

void VolumeViewWindowController::getViewPosition(SynchroData& data) {
  BaseViewWindowController::getViewPosition(data);
  m_openGLView->getViewPosition(data);
}

void VolumeViewWindowController::windowWillClose() {
  BaseViewWindowController::windowWillClose();
  if (NDControlProtocol* control = ndControl()) control->playbackStop();
}

// --- toolbar ---

QStringList VolumeViewWindowController::toolbarDefaultItemIdentifiers() const {
  // f is the flexible space that pads the item groups apart.
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  return withViewSwitches({f, kLUTsToolbarItemIdentifier, f, kRendererOptionsToolbarItemIdentifier,
                           kRenderModeToolbarItemIdentifier});
}

QStringList VolumeViewWindowController::toolbarAllowedItemIdentifiers() const {
  return withViewSwitches({kLUTsToolbarItemIdentifier, kRendererOptionsToolbarItemIdentifier,
                           kRenderModeToolbarItemIdentifier, kToolbarSeparatorItemIdentifier,
                           kToolbarFlexibleSpaceItemIdentifier, kToolbarSpaceItemIdentifier});
}

std::unique_ptr<ToolbarItem> VolumeViewWindowController::itemForItemIdentifier(
    const QString& identifier, bool willBeInserted) {
  if (identifier == kRenderModeToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "Render Mode", "Render Mode", "Render Mode");
    auto* popUp = new QComboBox;
    // The tags 0..2 are stored as item data and later read back by renderModeChanged.
    for (int tag = 0; tag < kRenderModes; ++tag) popUp->addItem(kRenderModeNames[tag], tag);
    const int selected = popUp->findData(m_renderMode);
    if (selected >= 0) popUp->setCurrentIndex(selected);
    popUp->resize(110, 30);
    // activated fires only on a user choice, not on the setCurrentIndex above. Using popUp as the
    // context object drops the connection when the combo is destroyed.
    QObject::connect(popUp, &QComboBox::activated, popUp, [this] { renderModeChanged(); });
    item->setView(popUp);
    item->setMinSize(popUp->size());
    item->setMaxSize(popUp->size());
    return item;
  }
  if (identifier == kRendererOptionsToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "3D Options", "3D Options", "3D Options");
    // SelectAny lets the outline and axes segments be on together. The tags are segment + 1, which
    // the switch in rendererOptionsSegmentedControlClicked relies on.
    auto* control = new SegmentedControl(SegmentedControl::Tracking::SelectAny);
    control->setSegmentCount(3);
    const char* images[] = {"vol_bbox.png", "vol_axis.png", "zoomfit.png"};
    for (int segment = 0; segment < 3; ++segment) {
      control->setImage(segment, BundleImage(images[segment]), images[segment]);
      control->setTag(segment, segment + 1);
    }
    control->resize(110, 30);
    control->action = [this](SegmentedControl& sender) {
      rendererOptionsSegmentedControlClicked(sender);
    };
    item->setView(control);
    item->setMinSize(control->size());
    item->setMaxSize(control->size());
    return item;
  }
  return BaseViewWindowController::itemForItemIdentifier(identifier, willBeInserted);
}

void VolumeViewWindowController::toolbarWillAddItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kRenderModeToolbarItemIdentifier) {
    // The cast relies on itemForItemIdentifier having created a QComboBox for this identifier. The
    // QPointer becomes null by itself if the combo is destroyed.
    m_renderModePopUp = static_cast<QComboBox*>(item.view());
  } else if (item.itemIdentifier() == kRendererOptionsToolbarItemIdentifier) {
    auto* control = static_cast<SegmentedControl*>(item.view());
    // Segment 1 shows the axes and segment 0 the outline, following the image order set when the
    // control was built.
    control->setSelected(1, (m_renderFlags & kVolumeFlagAxes) != 0);
    control->setSelected(0, (m_renderFlags & kVolumeFlagOutline) != 0);
  }
  BaseViewWindowController::toolbarWillAddItem(item);
}

void VolumeViewWindowController::toolbarDidRemoveItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kRenderModeToolbarItemIdentifier) m_renderModePopUp = nullptr;
  BaseViewWindowController::toolbarDidRemoveItem(item);
}

// --- actions ---

void VolumeViewWindowController::renderModeChanged() {
  // With the combo out of the toolbar there is no mode to read.
  if (m_renderModePopUp == nullptr) return;
  m_renderMode = m_renderModePopUp->currentData().toInt();
  m_openGLView->setRenderMode(m_renderMode);
  m_openGLView->update();
}

void VolumeViewWindowController::rendererOptionsSegmentedControlClicked(SegmentedControl& sender) {
  const int segment = sender.selectedSegment();
  // A click that leaves no segment selected changes nothing.
  if (segment < 0) return;
  const int tag = sender.tagForSegment(segment);
  const bool selected = sender.isSelected(segment);
  switch (tag) {
    case 3:
      // Zoom to fit acts as a button.
      sender.setSelected(segment, false);
      // Clearing the selection first keeps the fit segment from staying lit like the two toggles.
      m_openGLView->bestFit();
      break;
    case 2:
      // Sets or clears only the axes bit and leaves the outline bit as it is.
      m_renderFlags = selected ? m_renderFlags | kVolumeFlagAxes : m_renderFlags & ~kVolumeFlagAxes;
      m_openGLView->setRenderFlags(m_renderFlags);
      break;
    case 1:
      m_renderFlags =
          selected ? m_renderFlags | kVolumeFlagOutline : m_renderFlags & ~kVolumeFlagOutline;
      m_openGLView->setRenderFlags(m_renderFlags);
      break;
    default:
      // Returns before update(), so an unknown tag causes no repaint.
      return;
  }
  m_openGLView->update();
}
