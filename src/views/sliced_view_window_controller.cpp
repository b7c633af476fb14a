/*
 * Runs the sliced view's window. It holds the selected column, row and plane, the active loop, the
 * projection mode and the loop-axis stretch, asks a SlicedImageSource for the three images after
 * each change, and places four views with the layout functions. A mouse press picks a view in
 * handle, XY, ZY, XZ order: image points become indexes, and handle drags change the stretch.
 * Positions travel to related documents through SynchroData with X and Y as fractions. The toolbar
 * pop-ups carry the loop index or mode as item data, and when dimensions or selection change,
 * SetCrosses runs before the images are rebuilt.
 */
#include "views/sliced_view_window_controller.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPainter>
#include <any>
#include <cmath>

#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/platform/localized.h"
#include "app/widgets/bottom_up_view.h"
#include "app/windows/qt_images.h"
#include "base/result_codes.h"

namespace {

const QRect kSlicedContentRect(500, 500, 750, 500);
// Opacity of the binary layers painted over the XY image.
constexpr double kBinaryOpacity = 0.7;
constexpr QSize kPopUpSize(100, 30);

// Inits the buffer on construction and frees it on destruction, so each return in DrawBinaries
// releases it.
struct SlicedOverlayPicture : SKvPicBuf {
  SlicedOverlayPicture() { KV_PicBufInit(this); }
  ~SlicedOverlayPicture() { KV_PicBufFree(this); }
};

}  // namespace

SlicedViewWindowController::SlicedViewWindowController(HLVDocument& document)
    : BaseViewWindowController(document), m_images(document) {
  // The toolbar is made inside initWithDocument and shows the mode and the
  // loop: they are chosen first.
  m_projectionMode = kSliceModeSlices;
  // The active loop is the first loop with planes; when none has any, the index keeps its initial
  // value.
  const std::vector<NDLoopData>& loops = document.ndControlData().loops;
  for (size_t i = 0; i < loops.size(); ++i)
    if (loops[i].loopSize > 0) {
      m_activeLoopIndex = static_cast<int32_t>(i);
      break;
    }
  initWithDocument(kSlicedContentRect);

  // Each plane starts 4 image pixels thick along the loop axis at stretch 1.
  m_zZoom = 1.0;
  m_zStep = 4.0;
  if (const InputFileProtocol* file = document.inputFile()) {
    const SKvImageAttributes& a = *file->imageAttributes();
    // Widths above INT32_MAX are held to it so the signed cast cannot wrap.
    m_xyzDimensions[0] = static_cast<int32_t>(std::min<uint32_t>(a.uiWidth, INT32_MAX));
    m_xyzDimensions[1] = static_cast<int32_t>(std::min<uint32_t>(a.uiHeight, INT32_MAX));
  }
  // The selection starts at the centre: 512 columns select column 256.
  m_xyzSelectedSlices[0] = m_xyzDimensions[0] / 2;
  m_xyzSelectedSlices[1] = m_xyzDimensions[1] / 2;
  // Runs after X and Y are known, setting the plane count and the plane from the loop's position.
  SetActiveLoop(m_activeLoopIndex);

  // Slot order must match SlicedFrames (XY, ZY, XZ, handle), as redizeImageViews gives frame i to
  // view i; frames stay empty until the layout below.
  for (size_t slot = 0; slot < m_xyzImageViews.size(); ++slot) {
    auto* view = new CustomImageView;
    view->setDelegate(this);
    view->setImageScaling(CustomImageView::Scaling::AxesIndependently);
    view->setCrossVisible(slot != kHandle);
    if (slot == kHandle) view->setCursor(Qt::SizeHorCursor);
    contentView()->addSubview(view, QRectF());
    m_xyzImageViews[slot] = view;
  }
  calcSizesForImageViewsWithContentSize(contentView()->bounds().size(), true);
  SetCrosses();
  createAndSetNewImages();
}

// Detaches the controller from each view so no view calls a delegate that is gone.
SlicedViewWindowController::~SlicedViewWindowController() {
  for (CustomImageView* view : m_xyzImageViews)
    if (view != nullptr) view->setDelegate(nullptr);
}

// --- state ---

void SlicedViewWindowController::SetActiveLoop(int32_t loop) {
  // An index that names no loop gives 0 planes and plane 0; otherwise the plane is the document's
  // current position in that loop.
  m_activeLoopIndex = loop;
  m_xyzDimensions[2] = SlicedLoopPlanes(document(), loop);
  const std::vector<NDLoopData>& loops = document().ndControlData().loops;
  m_xyzSelectedSlices[2] =
      loop >= 0 && size_t(loop) < loops.size() ? loops[size_t(loop)].loopPos : 0;
}

void SlicedViewWindowController::SetCrosses() {
  const auto [x, y, z] = m_xyzDimensions;
  const auto [xs, ys, zs] = m_xyzSelectedSlices;
  // Original sizes in image pixels: ZY is planes wide and XZ planes tall, so crosses at (plane,
  // row) and (column, plane) land on the selection; the handle slot is left out.
  const QSizeF sizes[3] = {QSizeF(x, y), QSizeF(z, y), QSizeF(x, z)};
  const QPointF crosses[3] = {QPointF(xs, ys), QPointF(zs, ys), QPointF(xs, zs)};
  for (int slot = 0; slot < 3; ++slot) {
    CustomImageView* view = m_xyzImageViews[size_t(slot)];
    if (view == nullptr) continue;
    view->setOrigSize(sizes[slot]);
    view->setCrossPos(crosses[slot]);
    view->update();
  }
}

void SlicedViewWindowController::createAndSetNewImages() {
  SlicedViewState state;
  state.activeLoopIndex = m_activeLoopIndex;
  state.projectionMode = m_projectionMode;
  state.x = m_xyzSelectedSlices[0];
  state.y = m_xyzSelectedSlices[1];
  state.z = m_xyzSelectedSlices[2];
  SlicedImages images = m_images.createImages(state);
  QImage xy = toQImage(std::move(images.xy));
  // Binary layers are drawn only on XY and only when the selected plane lies in the loop, as
  // selectedSequence is -1 otherwise.
  if (bShowBinary() && images.selectedSequence >= 0) DrawBinaries(xy, images.selectedSequence);
  const QImage shown[3] = {xy, toQImage(std::move(images.zy)), toQImage(std::move(images.xz))};
  for (int slot = 0; slot < 3; ++slot) {
    CustomImageView* view = m_xyzImageViews[size_t(slot)];
    if (view == nullptr) continue;
    view->setImage(shown[slot]);
    view->update();
  }
}

void SlicedViewWindowController::DrawBinaries(QImage& xy, int32_t sequence) {
  if (xy.isNull() || !document().hasBinaries()) return;
  SlicedOverlayPicture layers;
  const auto width = static_cast<uint32_t>(xy.width());
  const auto height = static_cast<uint32_t>(xy.height());
  // If the layer buffer cannot be allocated, XY is shown without the overlay.
  if (KV_PicBufAlloc(&layers, width, height, 0, 32, 1, true) != KV_OK) return;
  document().binariesAtSeqenceIndex(sequence, &layers);
  // The layers' 32-bit pixels read as red, green, blue and alpha bytes.
  const QImage overlay = imageFromRGBABuffer(layers.pData, xy.width(), xy.height(),
                                             int32_t(KV_GetWidthBytes(width, 8, 4, 4)), 8, true);
  QPainter painter(&xy);
  painter.setOpacity(kBinaryOpacity);
  painter.drawImage(0, 0, overlay);
}

// --- document updates and synchronisation ---

void SlicedViewWindowController::updateFromDocument() {
  BaseViewWindowController::updateFromDocument();
  const std::vector<NDLoopData>& loops = document().ndControlData().loops;
  // Only the plane follows the document; the selected column and row stay.
  if (m_activeLoopIndex >= 0 && size_t(m_activeLoopIndex) < loops.size())
    m_xyzSelectedSlices[2] = loops[size_t(m_activeLoopIndex)].loopPos;
  SetCrosses();
  createAndSetNewImages();
}

void SlicedViewWindowController::getViewPosition(SynchroData& data) {
  BaseViewWindowController::getViewPosition(data);
  const auto [x, y, z] = m_xyzDimensions;
  // Fractions let a document of another size map the selection: column 256 of 512 is sent as 0.5;
  // a zero dimension sends 0.
  data.set(kSyncSliceXY, std::any(QPointF(x > 0 ? double(m_xyzSelectedSlices[0]) / x : 0.0,
                                          y > 0 ? double(m_xyzSelectedSlices[1]) / y : 0.0)));
  data.set(kSyncSliceSize, m_zZoom);
  data.set(kSyncSliceProjection, m_projectionMode);
  data.set(kSyncSliceLoop, m_activeLoopIndex);
}

bool SlicedViewWindowController::setViewPosition(const SynchroData& data) {
  bool changed = BaseViewWindowController::setViewPosition(data);
  // Records come from other documents: what this document cannot show is
  // held to it or left out.
  const std::any* xy = data.object(kSyncSliceXY);
  if (const auto* fractions = xy != nullptr ? std::any_cast<QPointF>(xy) : nullptr;
      fractions != nullptr && std::isfinite(fractions->x()) && std::isfinite(fractions->y())) {
    for (int axis = 0; axis < 2; ++axis) {
      const double f = axis == 0 ? fractions->x() : fractions->y();
      // Example: 0.5 with 300 columns gives 150; 1.0 gives 300, held to 299; with no columns the
      // upper bound is max(0, -1) = 0.
      const double at = std::trunc(m_xyzDimensions[size_t(axis)] * f);
      m_xyzSelectedSlices[size_t(axis)] = static_cast<int32_t>(
          std::clamp(at, 0.0, std::max(0.0, m_xyzDimensions[size_t(axis)] - 1.0)));
    }
    changed = true;
  }
  if (data.has(kSyncSliceProjection)) {
    const int32_t mode = data.integer(kSyncSliceProjection);
    // Other mode numbers are ignored, keeping the current mode.
    if (mode == kSliceModeSlices || mode == kSliceModeMin || mode == kSliceModeMax) {
      m_projectionMode = mode;
      SelectTag(m_projectionModePopUp, mode);
    }
  }
  if (data.has(kSyncSliceLoop)) {
    const int32_t loop = data.integer(kSyncSliceLoop);
    // A loop is taken only when it has planes here, so an index from another document that names
    // no loop is left out.
    if (loop != m_activeLoopIndex && SlicedLoopPlanes(document(), loop) > 0) {
      SetActiveLoop(loop);
      SelectTag(m_activeLoopPopUp, loop);
    }
  }
  // Crosses are set after the loop may have changed the plane count.
  SetCrosses();
  if (data.has(kSyncSliceSize)) {
    const double zoom = data.doubleValue(kSyncSliceSize);
    // A finite positive stretch replaces the current one and the layout is redone for it; this
    // path returns true.
    if (std::isfinite(zoom) && zoom > 0) {
      m_zZoom = zoom;
      calcSizesForImageViewsWithContentSize(contentView()->bounds().size(), true);
      return true;
    }
  }
  createAndSetNewImages();
  return changed;
}

// --- window events and layout ---

void SlicedViewWindowController::windowWillClose() {
  BaseViewWindowController::windowWillClose();
  // Playback of the document's loop control is stopped when there is one.
  if (NDControlProtocol* control = ndControl()) control->playbackStop();
}

void SlicedViewWindowController::windowWillResize(const QSizeF& contentSize) {
  BaseViewWindowController::windowWillResize(contentSize);
  // The new size keeps the stretch; ApplyThickness changes it only when the thickness this gives
  // breaks the clamp, e.g. a window shrunk until 141 points exceed the height less 25.
  calcSizesForImageViewsWithContentSize(contentSize, true);
  ApplyThickness(m_layout.sizes[2], contentSize, true);
}

void SlicedViewWindowController::calcSizesForImageViewsWithContentSize(const QSizeF& contentSize,
                                                                       bool andDoResize) {
  const auto [x, y, z] = m_xyzDimensions;
  // viewBottom() is the top of the loop bar, where the free area starts.
  m_layout = SlicedLayoutFor(contentSize, viewBottom(), x, y, z, m_zZoom, m_zStep);
  if (andDoResize) redizeImageViews();
}

void SlicedViewWindowController::redizeImageViews() {
  const std::array<QRectF, 4> frames = SlicedFrames(m_layout);
  for (size_t slot = 0; slot < m_xyzImageViews.size(); ++slot)
    if (m_xyzImageViews[slot] != nullptr)
      contentView()->setFrame(m_xyzImageViews[slot], frames[slot]);
}

void SlicedViewWindowController::ApplyThickness(double thickness, const QSizeF& contentSize,
                                                bool onlyWhenClamped) {
  const double top = viewBottom();
  const double clamped = SlicedClampedThickness(thickness, contentSize, top);
  // With onlyWhenClamped, a thickness inside the limits keeps the current stretch and layout.
  if (onlyWhenClamped && clamped == thickness) return;
  const auto [x, y, z] = m_xyzDimensions;
  // When no stretch gives the clamped thickness, the old stretch comes back and only the layout is
  // redone.
  m_zZoom = SlicedZoomForThickness(clamped, contentSize, top, x, y, z, m_zStep, m_zZoom);
  calcSizesForImageViewsWithContentSize(contentSize, true);
}

// --- mouse ---

QPointF SlicedViewWindowController::LocalPoint(ImageSlot slot, const ImageViewEvent& event) const {
  // The slot's view must exist, as it is used without a check.
  const CustomImageView* view = m_xyzImageViews[slot];
  return view->mapFrom(window(), event.locationInWindow);
}

void SlicedViewWindowController::mouseDownOnImageView(const ImageViewEvent& event) {
  m_tracking = Tracking::None;
  // The handle comes first; a press outside all four views leaves tracking None, and the drags
  // that follow do nothing.
  constexpr std::pair<ImageSlot, Tracking> kOrder[] = {
      {kHandle, Tracking::Handle}, {kXY, Tracking::XY}, {kZY, Tracking::ZY}, {kXZ, Tracking::XZ}};
  for (const auto& [slot, tracking] : kOrder) {
    const QPointF p = LocalPoint(slot, event);
    const CustomImageView* view = m_xyzImageViews[slot];
    if (p.x() < 0 || p.y() < 0 || p.x() >= view->width() || p.y() >= view->height()) continue;
    m_tracking = tracking;
    // A press on an image moves the selection at once; a press on the handle only starts tracking.
    if (tracking != Tracking::Handle) TrackTo(tracking, p);
    return;
  }
}

void SlicedViewWindowController::mouseDraggedOnImageView(const ImageViewEvent& event) {
  switch (m_tracking) {
    case Tracking::None:
      return;
    case Tracking::Handle:
      // A drag to the left (negative delta) thickens the side images: 141 points dragged 10 left
      // asks for 151, then the clamp and the solved stretch apply.
      ApplyThickness(m_layout.sizes[2] - event.delta.x(), contentView()->bounds().size(), false);
      viewChanged();
      return;
    case Tracking::XY:
      // Each drag maps into the view where the press began, so a point outside it is held to the
      // first or last index.
      return TrackTo(m_tracking, LocalPoint(kXY, event));
    case Tracking::ZY:
      return TrackTo(m_tracking, LocalPoint(kZY, event));
    case Tracking::XZ:
      return TrackTo(m_tracking, LocalPoint(kXZ, event));
  }
}

void SlicedViewWindowController::mouseUpOnImageView(const ImageViewEvent&) {
  const Tracking ended = m_tracking;
  m_tracking = Tracking::None;
  // A plane chosen in a side image becomes the document's position, which
  // brings every view of the document to it.
  if (ended == Tracking::ZY || ended == Tracking::XZ)
    document().moveOnExperimentAxis(m_activeLoopIndex, m_xyzSelectedSlices[2]);
}

void SlicedViewWindowController::TrackTo(Tracking tracking, const QPointF& p) {
  const auto [x, y, z] = m_xyzDimensions;
  const auto& [sz0, sz1, sz2] = m_layout.sizes;
  auto& [xs, ys, zs] = m_xyzSelectedSlices;
  switch (tracking) {
    case Tracking::XY:
      // In ZY the horizontal axis is the plane and in XZ the vertical one; plane 0 is the edge
      // nearest XY. Example: ZY 141 points wide with 10 planes, p.x 70 gives trunc(9 x 70 / 141 +
      // 0.5) = 4.
      xs = SlicedIndexAt(p.x(), sz0, x);
      ys = SlicedIndexAt(p.y(), sz1, y);
      break;
    case Tracking::ZY:
      zs = SlicedIndexAt(p.x(), sz2, z);
      ys = SlicedIndexAt(p.y(), sz1, y);
      break;
    case Tracking::XZ:
      xs = SlicedIndexAt(p.x(), sz0, x);
      zs = SlicedIndexAt(p.y(), sz2, z);
      break;
    default:
      return;
  }
  SetCrosses();
  createAndSetNewImages();
  // The selection in XY goes to related documents while it moves; a plane
  // chosen in ZY or XZ goes with the document's position at the release.
  if (tracking == Tracking::XY) viewChanged();
}

// --- toolbar ---

QStringList SlicedViewWindowController::toolbarDefaultItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  // The binaries, LUT, projection-mode and active-loop items come in that order between flexible
  // spaces.
  return withViewSwitches({f, kBinariesToolbarItemIdentifier, f, kLUTsToolbarItemIdentifier, f,
                           kProjectionModeToolbarItemIdentifier, kActiveLoopToolbarItemIdentifier});
}

QStringList SlicedViewWindowController::toolbarAllowedItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  return withViewSwitches({f, kBinariesToolbarItemIdentifier, f, kLUTsToolbarItemIdentifier,
                           kActiveLoopToolbarItemIdentifier, kProjectionModeToolbarItemIdentifier,
                           kToolbarSeparatorItemIdentifier, f, kToolbarSpaceItemIdentifier});
}

std::unique_ptr<ToolbarItem> SlicedViewWindowController::itemForItemIdentifier(
    const QString& identifier, bool willBeInserted) {
  const bool loops = identifier == kActiveLoopToolbarItemIdentifier;
  // Only the loop and mode items are built here; every other identifier goes to the base class.
  if (!loops && identifier != kProjectionModeToolbarItemIdentifier)
    return BaseViewWindowController::itemForItemIdentifier(identifier, willBeInserted);
  const QByteArray name = identifier.toUtf8();
  auto item = MakeItem(identifier, name.constData(), name.constData(), name.constData());
  auto* popUp = new QComboBox;
  if (loops) {
    // Time and Z loops; a multi-point loop can still be the active one
    // (the first loop with planes), without an item.
    const std::vector<NDLoopData>& all = document().ndControlData().loops;
    for (size_t i = 0; i < all.size(); ++i) {
      // Loops of type 1 get a Time item and type 2 a Z-Stack item, each tagged with its loop
      // index; loops of other types get none.
      if (all[i].loopType == 1) popUp->addItem(Localized("Time"), int32_t(i));
      if (all[i].loopType == 2) popUp->addItem(Localized("Z-Stack"), int32_t(i));
    }
    SelectTag(popUp, m_activeLoopIndex);
    QObject::connect(popUp, &QComboBox::activated, popUp, [this] { activeLoopChanged(); });
  } else {
    popUp->addItem(Localized("Slices"), int32_t{kSliceModeSlices});
    popUp->addItem(Localized("Max"), int32_t{kSliceModeMax});
    popUp->addItem(Localized("Min"), int32_t{kSliceModeMin});
    SelectTag(popUp, m_projectionMode);
    QObject::connect(popUp, &QComboBox::activated, popUp, [this] { projectionModeChanged(); });
  }
  // Minimum and maximum are both 100 x 30, so the toolbar keeps the pop-up at that size.
  popUp->resize(kPopUpSize);
  item->setView(popUp);
  item->setMinSize(popUp->size());
  item->setMaxSize(popUp->size());
  return item;
}

void SlicedViewWindowController::SelectTag(QComboBox* popUp, int32_t tag) {
  if (popUp == nullptr) return;
  // Items are found by their tag, not their position; a null pop-up or a tag with no item leaves
  // the selection as it is.
  const int index = popUp->findData(tag);
  if (index >= 0) popUp->setCurrentIndex(index);
}

void SlicedViewWindowController::toolbarWillAddItem(ToolbarItem& item) {
  // The pop-ups are kept so actions and synchronisation can read and set them, and they are
  // cleared when the item leaves the toolbar.
  if (item.itemIdentifier() == kActiveLoopToolbarItemIdentifier)
    m_activeLoopPopUp = static_cast<QComboBox*>(item.view());
  else if (item.itemIdentifier() == kProjectionModeToolbarItemIdentifier)
    m_projectionModePopUp = static_cast<QComboBox*>(item.view());
  BaseViewWindowController::toolbarWillAddItem(item);
}

void SlicedViewWindowController::toolbarDidRemoveItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kActiveLoopToolbarItemIdentifier) m_activeLoopPopUp = nullptr;
  if (item.itemIdentifier() == kProjectionModeToolbarItemIdentifier)
    m_projectionModePopUp = nullptr;
  BaseViewWindowController::toolbarDidRemoveItem(item);
}

// --- pop-up actions ---

void SlicedViewWindowController::activeLoopChanged() {
  if (m_activeLoopPopUp == nullptr || m_activeLoopPopUp->currentIndex() < 0) return;
  // The layout stays: the side images keep their thickness until the next
  // layout.
  SetActiveLoop(m_activeLoopPopUp->currentData().toInt());
  SetCrosses();
  createAndSetNewImages();
  viewChanged();
}

void SlicedViewWindowController::projectionModeChanged() {
  if (m_projectionModePopUp == nullptr || m_projectionModePopUp->currentIndex() < 0) return;
  // A new mode keeps the dimensions and crosses, so only the images are rebuilt before related
  // documents are told.
  m_projectionMode = m_projectionModePopUp->currentData().toInt();
  createAndSetNewImages();
  viewChanged();
}
