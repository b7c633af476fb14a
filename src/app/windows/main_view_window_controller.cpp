/*
 * Shows the document's current plane in a scrolling, zoomable image view placed above the loop
 * bar, and adds the zoom, attachment and overlay parts to the shared view-window frame. Every
 * image comes through m_frames: updateFromDocument takes the image for the current sequence index,
 * hands it with its reduction to the image view, and only then starts drawing the next playback
 * positions ahead. The scroll position, document frame, image size and zoom travel to and from
 * related documents in a SynchroData record. The constructor must call initWithDocument before it
 * builds the scroll view and the image view, because both are framed from the content view and
 * viewBottom.
 */
#include "app/windows/main_view_window_controller.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QMenu>
#include <QSlider>
#include <any>

#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/platform/localized.h"
#include "app/widgets/bottom_up_view.h"
#include "app/widgets/bundle_images.h"
#include "app/widgets/scroll_view.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "lut/range_mask.h"

namespace {

// The content rectangle (position and size of the content area) given to initWithDocument.
const QRect kContentRect(500, 500, 850, 600);
// Point size and margin of the overlay text. getOverlayInformation puts the text this far below
// the top and this far in from the left or right edge.
constexpr double kOverlayFontSize = 11;
constexpr double kOverlayMargin = 40;

// Adds a menu item that runs the action.
template <class Action>
void AddItem(QMenu* menu, const char* title, Action action) {
  // The menu is the connection's context, so the connection goes away with the menu.
  QObject::connect(menu->addAction(Localized(title)), &QAction::triggered, menu, action);
}

// A value of the record held as the type, or null.
template <class T>
const T* Held(const SynchroData& data, std::string_view key) {
  // With a pointer argument, std::any_cast gives null rather than throwing when the stored type
  // differs, so a key that holds another type reads as absent.
  const std::any* object = data.object(key);
  return object != nullptr ? std::any_cast<T>(object) : nullptr;
}

}  // namespace

MainViewWindowController::MainViewWindowController(HLVDocument& document)
    : BaseViewWindowController(document) {
  initWithDocument(kContentRect);
  m_zoom = 1.0;
  m_zoomModeWhileSizing = 1;

  // The scroll view fills the content area above viewBottom. For example, a content height of 600
  // with a 50-point bottom bar and no loop bar gives a scroll view of height 550 starting at y =
  // 50, since the content view lays out from the bottom.
  const QRectF content = contentView()->bounds();
  const double bottom = viewBottom();
  m_scrollView = new ScrollView;
  contentView()->addSubview(m_scrollView,
                            QRectF(0, bottom, content.width(), content.height() - bottom));
  // Cleared again in the destructor, so the scroll view never calls a controller that is gone.
  m_scrollView->onBoundsChanged = [this] { viewDidScroll(); };

  // The sequence index follows the loop bar before the first image is drawn, so CurrentImage draws
  // the plane the bar shows.
  document.recalculateSeqIndexFromNDControlPos();
  // The open counted the histogram of the plane shown first already.
  document.updateCurrentHistogram();
  if (AppDelegateRole* delegate = document.environment().appDelegate) delegate->updateLUTsPanel();
  if (document.luts() != nullptr && document.luts()->autoContrastContinuous())
    document.performAutoContrast();

  // The first image is given its pixel size, that is, zoom 1. zoomToBestFit at the end of the
  // constructor rescales it.
  const QImage image = CurrentImage();
  const QSizeF pixels = PixelSize();
  m_imageView = new CustomImageView;
  m_imageView->setCrossVisible(false);
  m_imageView->setDelegate(this);
  m_imageView->setImage(image, pixels);
  m_imageView->setImageScaling(CustomImageView::Scaling::None);
  m_scrollView->setDocumentView(m_imageView);
  // The document frame is at least the clip size, so a small image still fills the visible area.
  // For example, a clip of 850×550 and a 512×512 image give an 850×550 frame.
  const QSizeF clip = m_scrollView->contentSize();
  SetImageViewFrame(QRectF(0, 0, std::max(clip.width(), pixels.width()),
                           std::max(clip.height(), pixels.height())));

  // The overlay starts shown, on the left (x = kOverlayMargin).
  m_viewNDInformation = true;
  m_ndInformationPosition = false;
  zoomToBestFit();
}

MainViewWindowController::~MainViewWindowController() {
  // Both views may outlive this controller, so their callbacks into it are cut here.
  if (m_imageView != nullptr) m_imageView->setDelegate(nullptr);
  if (m_scrollView != nullptr) m_scrollView->onBoundsChanged = nullptr;
}

QImage MainViewWindowController::CurrentImage(QImage* reduced) {
  // Either takes the frame drawn ahead for this position or draws one now. It includes the binary
  // layers while they are shown.
  return m_frames.draw(document(), document().sequenceIndex(), bShowBinary(), reduced);
}

QSizeF MainViewWindowController::PixelSize() const {
  const InputFileProtocol* file = document().inputFile();
  // Without an input file, a 1×1 size keeps the zoom arithmetic away from zero.
  if (file == nullptr) return QSizeF(1, 1);
  // Attributes are validated at open; a zero extent would make every zoom
  // divide by zero.
  const SKvImageAttributes& a = *file->imageAttributes();
  return QSizeF(std::max(1u, a.uiWidth), std::max(1u, a.uiHeight));
}

void MainViewWindowController::SetImageViewFrame(const QRectF& frame) {
  m_scrollView->setDocumentFrame(frame);
}

void MainViewWindowController::Redisplay() {
  if (m_imageView != nullptr) m_imageView->update();
}

void MainViewWindowController::updateFromDocument() {
  BaseViewWindowController::updateFromDocument();
  if (m_imageView == nullptr) return;
  const QSizeF pixels = PixelSize();
  QImage reduced;
  const QImage image = CurrentImage(&reduced);
  // The image is shown at pixels × m_zoom. reduced stays null unless this position was drawn ahead
  // and reduced.
  m_imageView->setImage(image, pixels * m_zoom, reduced);
  // The frame shown before is let go: a position ahead is drawn into it
  // while this one is painted, reduced as this one is painted.
  m_frames.drawAhead(document(), bShowBinary(), m_imageView->reducedSize());
  Redisplay();
}

// --- view position ---

void MainViewWindowController::getViewPosition(SynchroData& data) {
  BaseViewWindowController::getViewPosition(data);
  // The visible top-left, the document frame, the image size and the zoom together are what
  // setViewPosition needs to rebuild this view elsewhere.
  data.set(kSyncViewPos, std::any(m_scrollView->documentVisibleRect().topLeft()));
  data.set(kSyncViewRect, std::any(m_scrollView->documentFrame()));
  data.set(kSyncViewSize, std::any(m_imageView->imageSize()));
  data.set(kSyncViewZoom, m_zoom);
}

bool MainViewWindowController::setViewPosition(const SynchroData& data) {
  const bool changed = BaseViewWindowController::setViewPosition(data);
  // A record without a view position only carries the binary-layer switch handled by the base
  // class.
  if (!data.has(kSyncViewPos)) return changed;
  const auto* position = Held<QPointF>(data, kSyncViewPos);
  const auto* frame = Held<QRectF>(data, kSyncViewRect);
  const auto* size = Held<QSizeF>(data, kSyncViewSize);
  // A record whose view keys hold other kinds of values moves nothing.
  if (position == nullptr || frame == nullptr || size == nullptr) return changed;
  // The scrolling below is the other window's view, not a change of this
  // one: it is not sent back (it would reach the sender half applied).
  m_applyingViewPosition = true;
  // The size is set before the frame and the scroll, so the scroll lands in the frame as the
  // sender laid it out.
  m_imageView->setImageSize(*size);
  SetImageViewFrame(*frame);
  m_scrollView->scrollToPoint(*position);
  m_scrollView->reflectScrolledClipView();
  m_zoom = data.doubleValue(kSyncViewZoom);
  m_applyingViewPosition = false;
  Redisplay();
  updateZoomSliderOnToobar();
  // Reports a change even when the base class toggled nothing, because the view itself has moved.
  return true;
}

// --- toolbar ---

QStringList MainViewWindowController::toolbarDefaultItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  QStringList list = {f,
                      kBinariesToolbarItemIdentifier,
                      f,
                      kLUTsToolbarItemIdentifier,
                      f,
                      kZoomModeToolbarItemIdentifier,
                      kZoomSliderToolbarItemIdentifier};
  // The attachment item comes first. withViewSwitches then puts the offered view switches in front
  // of it.
  if (document().hasAttachment()) list.insert(0, kAttachmentToolbarItemIdentifier);
  return withViewSwitches(list);
}

QStringList MainViewWindowController::toolbarAllowedItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  QStringList list = {f,
                      kBinariesToolbarItemIdentifier,
                      f,
                      kLUTsToolbarItemIdentifier,
                      kZoomModeToolbarItemIdentifier,
                      kZoomOutToolbarItemIdentifier,
                      kZoomSliderToolbarItemIdentifier,
                      kZoomInToolbarItemIdentifier,
                      kToolbarSeparatorItemIdentifier,
                      f,
                      kToolbarSpaceItemIdentifier};
  if (document().hasAttachment()) list.insert(0, kAttachmentToolbarItemIdentifier);
  return withViewSwitches(list);
}

std::unique_ptr<ToolbarItem> MainViewWindowController::itemForItemIdentifier(
    const QString& identifier, bool willBeInserted) {
  // This class builds the attachment, zoom mode, zoom slider and zoom in/out items. Every other
  // identifier goes to the base class.
  if (identifier == kAttachmentToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "Attachment", "Attachment", "Open Attachment");
    item->setImage(BundleImage("attachement_big.png"), "attachement_big.png");
    item->action = [this] { openAttachment(); };
    return item;
  }
  if (identifier == kZoomModeToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "Zooming Mode", "Zooming Mode", "Zooming Mode");
    // Two 40-point segments make the 80×30 control. The item's minimum and maximum sizes are fixed
    // to it.
    auto* control = new SegmentedControl(SegmentedControl::Tracking::SelectAny);
    control->setSegmentCount(2);
    control->setImage(0, BundleImage("zoomfit.png"), "zoomfit.png");
    control->setImage(1, BundleImage("zoom100.png"), "zoom100.png");
    control->setWidth(0, 40);
    control->setWidth(1, 40);
    control->resize(80, 30);
    control->action = [this](SegmentedControl&) { zoomModeClicked(); };
    item->setView(control);
    item->setMinSize(control->size());
    item->setMaxSize(control->size());
    return item;
  }
  if (identifier == kZoomSliderToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "Zoom Level", "Zoom Level", "Zoom Level");
    auto* slider = new QSlider(Qt::Horizontal);
    // The slider's value v (0 .. 2, log10 of the zoom x 10) in thousandths.
    slider->setRange(0, 2000);
    // 1000 is v = 1, the middle of the range. updateZoomSliderOnToobar sets it from the zoom once
    // the item is added.
    slider->setValue(1000);
    slider->resize(100, 30);
    // The slider is the context, so removing and destroying the item disconnects it.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this] { zoomSliderChanged(); });
    item->setView(slider);
    item->setMinSize(slider->size());
    item->setMaxSize(slider->size());
    return item;
  }
  if (identifier == kZoomInToolbarItemIdentifier || identifier == kZoomOutToolbarItemIdentifier) {
    const bool in = identifier == kZoomInToolbarItemIdentifier;
    const char* text = in ? "Zoom In" : "Zoom Out";
    auto item = MakeItem(identifier, text, text, text);
    const char* image = in ? "zoomin_big" : "zoomout_big";
    item->setImage(BundleImage(image), image);
    // in is captured by value, so each item keeps its own direction.
    item->action = [this, in] { in ? zoomInClicked() : zoomOutClicked(); };
    return item;
  }
  return BaseViewWindowController::itemForItemIdentifier(identifier, willBeInserted);
}

void MainViewWindowController::toolbarWillAddItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kZoomSliderToolbarItemIdentifier) {
    // The cast relies on this identifier's view being the QSlider made in itemForItemIdentifier.
    m_zoomSlider = static_cast<QSlider*>(item.view());
    m_zoomSliderToolbarItem = &item;
    updateZoomSliderOnToobar();
  } else if (item.itemIdentifier() == kZoomModeToolbarItemIdentifier) {
    m_zoomModeControl = static_cast<SegmentedControl*>(item.view());
    updateZoomMode();
  }
  // Called last, as the base class asks of its subclasses' notifications.
  BaseViewWindowController::toolbarWillAddItem(item);
}

void MainViewWindowController::toolbarDidRemoveItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kZoomSliderToolbarItemIdentifier) {
    // The controller stops holding the views of an item the toolbar has removed.
    m_zoomSlider = nullptr;
    m_zoomSliderToolbarItem = nullptr;
  } else if (item.itemIdentifier() == kZoomModeToolbarItemIdentifier) {
    m_zoomModeControl = nullptr;
  }
  BaseViewWindowController::toolbarDidRemoveItem(item);
}

// --- overlay text and context menu ---

bool MainViewWindowController::getOverlayInformation(QString* text, QRectF* rect) {
  const QString t = QString::fromStdString(document().ndInformationText());
  // text and rect are filled only while the overlay is shown. The return value only says whether
  // there is text, so the context menu can still offer to show hidden information.
  if (m_viewNDInformation && !t.isEmpty()) {
    if (text != nullptr) *text = t;
    if (rect != nullptr) {
      QFont font = m_imageView->font();
      font.setPointSizeF(kOverlayFontSize);
      // Measured in a 1e6-point square, so the text breaks only at its own line ends.
      const QSizeF size = QFontMetricsF(font)
                              .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, t)
                              .size();
      // On the right, the text's right edge sits one margin in from the visible width. For
      // example, a width of 800 and text 200 wide give x = 800 − 200 − 40 = 560.
      const double x = m_ndInformationPosition ? m_scrollView->documentVisibleRect().width() -
                                                     size.width() - kOverlayMargin
                                               : kOverlayMargin;
      *rect = QRectF(QPointF(x, kOverlayMargin), size);
    }
  }
  return !t.isEmpty();
}

QMenu* MainViewWindowController::makeContextMenu() {
  auto* menu = new QMenu(Localized("Contextual Menu"), window());
  CKvRangeMask mask;
  document().visibleComponents(mask);
  // The colour switch is offered only when the visible-component mask counts exactly one
  // component.
  if (mask.GetCount(-1) == 1) {
    const bool inColor = document().luts() != nullptr && document().luts()->viewComponentInColor();
    AddItem(menu, inColor ? "View component in gray" : "View component in color",
            [this] { toggleComponentInColor(); });
  }
  if (getOverlayInformation(nullptr, nullptr)) {
    if (m_viewNDInformation) {
      AddItem(menu, "Hide deconvolution information", [this] { toggleNDInformation(); });
      AddItem(menu,
              m_ndInformationPosition ? "Move deconvolution information to left"
                                      : "Move deconvolution information to right",
              [this] { toggleNDInformationPosition(); });
    } else {
      AddItem(menu, "Show deconvolution information", [this] { toggleNDInformation(); });
    }
  }
  AddItem(menu, "Image Properties...", [this] { showImageInfo(); });
  return menu;
}

void MainViewWindowController::rightMouseDownOnImageView(const ImageViewEvent& event) {
  QMenu* menu = makeContextMenu();
  // The menu deletes itself once closed. popup returns at once, so nothing here waits on the
  // choice.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event.globalPosition.toPoint());
}

void MainViewWindowController::toggleNDInformation() {
  m_viewNDInformation = !m_viewNDInformation;
  // Redrawing every view shows or moves the overlay.
  document().updateAllViews();
}

void MainViewWindowController::toggleNDInformationPosition() {
  m_ndInformationPosition = !m_ndInformationPosition;
  document().updateAllViews();
}

void MainViewWindowController::toggleComponentInColor() {
  // Without LUTs nothing toggles, but the views are redrawn all the same.
  if (SimpleLUTs* luts = document().luts())
    luts->setViewComponentInColor(!luts->viewComponentInColor());
  document().updateAllViews();
}

void MainViewWindowController::showImageInfo() {
  if (AppDelegateRole* delegate = document().environment().appDelegate)
    delegate->ImageInformation();
}

void MainViewWindowController::openAttachment() {
  document().openAttachment();
}

void MainViewWindowController::windowWillClose() {
  // The delegate is cut before the window goes, so the image view makes no calls into this
  // controller while it closes.
  m_imageView->setDelegate(nullptr);
  BaseViewWindowController::windowWillClose();
  // Playback stops before the frames drawn ahead are dropped, so no new drawing ahead starts after
  // them.
  if (NDControlProtocol* control = ndControl()) control->playbackStop();
  // Playback is over: nothing is drawn ahead any more.
  m_frames.dropAhead();
}
