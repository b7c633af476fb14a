/*
 * Builds and drives one view window of an HLVDocument; initWithDocument() must run before anything
 * else. It creates the window and a content view holding the status line, the channel selector
 * and, for N-D documents, the N-D control. It also creates the toolbar, for which this controller
 * is the delegate: it supplies the view switches, a binary toggle and the LUT segmented control.
 * The controls' actions change the document's LUTs, visible channels or binary display, and
 * updateFromDocument() mirrors document state back into the controls. The binary flag and the N-D
 * position go to related documents as SynchroData.
 */
#include "app/windows/base_view_window_controller.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "app/document/current_document.h"
#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/platform/localized.h"
#include "app/widgets/bottom_up_view.h"
#include "app/widgets/bundle_images.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "app/windows/view_window.h"
#include "app/windows/window_placement.h"
#include "metadata/picture_metadata.h"
#include "metadata/units.h"

namespace {

constexpr QSize kMinimumWindowSize(440, 400);
// Images for the LUT control's five segments in order; segment i gets tag i + 1, which
// lutsSegmentedControlClicked switches on.
const char* const kLUTsImages[] = {"LUT_OFF.png", "AutoScaleLUT_keep.png", "AutoScaleLUT.png",
                                   "reset.png", "windowOpen.png"};

// The document window placed last, which the next one cascades from.
QPointer<QWidget>& LastDocumentWindow() {
  // A QPointer, so a window that has been destroyed reads as null and is not cascaded from.
  static QPointer<QWidget> window;
  return window;
}

// Empty until setMainMenuInstaller is called. Windows built after that get the installer run on
// them; windows built before do not.
std::function<void(QMainWindow*)>& BaseViewMainMenuInstaller() {
  static std::function<void(QMainWindow*)> installer;
  return installer;
}

}  // namespace

void BaseViewWindowController::setMainMenuInstaller(std::function<void(QMainWindow*)> installer) {
  BaseViewMainMenuInstaller() = std::move(installer);
}

BaseViewWindowController::BaseViewWindowController(HLVDocument& document) : m_document(document) {}

BaseViewWindowController::~BaseViewWindowController() {
  // Cleared first because it points into an item the toolbar owns.
  m_toolbarBinary = nullptr;
  // The toolbar's items go before the window that shows them.
  m_toolbar.reset();
}

QMainWindow* BaseViewWindowController::window() const {
  return m_window.get();
}

NDControlProtocol* BaseViewWindowController::ndControl() {
  return m_ndControl;
}

void BaseViewWindowController::initWithDocument(const QRect& contentRect) {
  m_window = std::make_unique<ViewWindow>(*this);
  m_window->setMinimumSize(kMinimumWindowSize);
  m_contentView = new BottomUpView;
  m_contentView->resize(contentRect.size());
  m_window->setCentralWidget(m_contentView);
  m_window->setWindowTitle(windowTitle());
  // The menu is installed before the sizing below, so the menu bar counts in the window's extra
  // size.
  if (const auto& installMenu = BaseViewMainMenuInstaller()) installMenu(m_window.get());
  const double width = contentRect.width();

  // The frames stack in y: the status line spans 0 to 20, the channel selector 20 to
  // kBottomBarHeight, and the N-D control one bar height above that.
  if (m_document.isND()) {
    m_ndControl = new NDControl;
    m_contentView->addSubview(m_ndControl, QRectF(0, kBottomBarHeight, width, kBottomBarHeight),
                              BottomUpView::kWidthSizable);
    m_ndControl->setData(&m_document.ndControlData());
    m_ndControl->setDelegate(&m_document);
  }

  m_toolbar = std::make_unique<Toolbar>(kDocumentToolbarIdentifier, *this);
  // Attaching adds the default items. If the LUT or binary items are among them,
  // toolbarWillAddItem records them during this call, so the LUT check below sees them.
  m_toolbar->attachTo(m_window.get());

  // The window grows by its menu and toolbar so that the content view gets
  // the size asked for.
  m_window->resize(contentRect.size());
  m_window->layout()->activate();
  // The layout is activated first, so the content view's size is current when the difference is
  // taken. For example, if 800×600 is asked for and the content view comes out 800×540 with the
  // toolbar taking 60, the window is resized to 800×660.
  m_window->resize(contentRect.size() + (m_window->size() - m_contentView->size()));
  m_window->layout()->activate();
  // Placed after sizing, since the cascade uses the final frame size.
  PlaceNewWindow(contentRect.topLeft());

  // Needs the content view at its final size, because the segment widths follow its bounds.
  resizeViewChannelsControlToContentFrame(m_contentView->bounds());

  m_statusBarText = new QLabel(getStatusBarText());
  m_statusBarText->setAlignment(Qt::AlignCenter);
  m_statusBarText->setTextInteractionFlags(Qt::NoTextInteraction);
  m_contentView->addSubview(m_statusBarText, QRectF(0, 0, width, 20), BottomUpView::kWidthSizable);

  if (m_lutsSegmentedControl) {
    ShowLUTState();
    if (AppDelegateRole* delegate = m_document.environment().appDelegate)
      updateLUTSButton(delegate->getLUTsPanelVisibility());
  }
  // Enables the binary item only when the document has binaries.
  m_toolbar->validateVisibleItems();
  // Set last, so the resizes above do not run it before the controls exist.
  m_contentView->onResize = [this](const QSize&) {
    windowWillResize(QSizeF(m_contentView->size()));
  };
}

void BaseViewWindowController::PlaceNewWindow(const QPoint& origin) {
  // Document windows cascade from the last one still shown, a document's
  // other views from its main window (or its first), a step further for
  // each window the document has (this one is not among them yet).
  QWidget* reference = nullptr;
  // One step for a main window; for any other view, the number of the document's window
  // controllers.
  int steps = 1;
  if (viewKind() == ViewKind::Main) {
    reference = LastDocumentWindow();
    // Recorded before the visibility check, so the next main window cascades from this one.
    LastDocumentWindow() = m_window.get();
  } else {
    const auto& controllers = m_document.windowControllers();
    for (const auto& controller : controllers)
      if (auto* view = dynamic_cast<BaseViewWindowController*>(controller.get()))
        if (reference == nullptr || view->viewKind() == ViewKind::Main) reference = view->window();
    steps = int(controllers.size());
  }
  // A hidden reference is dropped, and the window goes to its own place at origin.
  if (reference != nullptr && !reference->isVisible()) reference = nullptr;
  const QScreen* screen = reference != nullptr ? reference->screen() : m_window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // With no screen at all, the window keeps its position.
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The window manager's frame around a shown window; this one will get the
  // same. Before any is shown, a step (about a title bar) is kept for it.
  const QSize margins = reference != nullptr
                            ? reference->frameGeometry().size() - reference->size()
                            : QSize(kWindowCascadeStep, kWindowCascadeStep);
  const QSize frameSize = m_window->size() + margins;
  // Without a window to cascade from, the window's own place: the content's
  // lower-left corner at origin from the screen's lower-left corner.
  const QPoint corner =
      reference != nullptr
          ? CascadedWindowCorner(reference->frameGeometry().topLeft(), steps, frameSize, area)
          : QPoint(area.left() + origin.x(), area.bottom() + 1 - origin.y() - frameSize.height());
  m_window->move(WindowFrameFittedToArea(QRect(corner, frameSize), area).topLeft());
}

void BaseViewWindowController::showWindow() {
  // Showing, raising and activating leave a minimized window iconified: it
  // is restored first, keeping its other states. Those are the platform
  // window's: the window manager may drop a maximized state for a moment
  // while it iconifies the window, and the widget, minimized by then, keeps
  // the loss when the state comes back.
  if (m_window->isMinimized()) {
    const QWindow* platformWindow = m_window->windowHandle();
    const Qt::WindowStates states =
        platformWindow != nullptr ? platformWindow->windowStates() : m_window->windowState();
    m_window->setWindowState(states & ~Qt::WindowMinimized);
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

double BaseViewWindowController::viewBottom() const {
  // Without an N-D control this is the top of the channel band; with one, it is the control's top
  // edge, twice kBottomBarHeight as placed in initWithDocument.
  if (m_ndControl == nullptr) return kBottomBarHeight;
  const QRectF frame = m_contentView->frameOf(m_ndControl);
  return frame.y() + frame.height();
}

// --- document updates and synchronisation ---

void BaseViewWindowController::ShowLUTState() {
  SimpleLUTs* luts = m_document.luts();
  // Does nothing before the LUT item exists or without LUTs. Segment 0 (tag 1) shows whether LUTs
  // are on, with the matching image; segment 1 (tag 2) shows whether auto contrast runs
  // continuously.
  if (!m_lutsSegmentedControl || luts == nullptr) return;
  m_lutsSegmentedControl->setSelected(0, luts->enabled());
  const char* image = luts->enabled() ? "LUT_ON" : "LUT_OFF";
  m_lutsSegmentedControl->setImage(0, BundleImage(image), image);
  m_lutsSegmentedControl->setSelected(1, luts->autoContrastContinuous());
}

void BaseViewWindowController::updateFromDocument() {
  // Re-lays the channel selector and rereads its selection from the visible-channel mask, then
  // refreshes the LUT state and the toolbar's enabled items.
  resizeViewChannelsControlToContentFrame(m_contentView->bounds());
  if (m_lutsSegmentedControl) {
    ShowLUTState();
    if (AppDelegateRole* delegate = m_document.environment().appDelegate)
      updateLUTSButton(delegate->getLUTsPanelVisibility());
  }
  if (m_toolbar) m_toolbar->validateVisibleItems();
}

void BaseViewWindowController::getViewPosition(SynchroData& data) {
  // Stores only the binary flag, as 0 or 1; viewChanged adds the N-D position through the
  // document.
  data.set(kSyncBinary, int32_t{m_bShowBinary});
}

bool BaseViewWindowController::setViewPosition(const SynchroData& data) {
  // Toggles only when the document has binaries, the data carries the flag and the flag differs
  // from this view. showBinary sends the new state on again, and documents already showing it do
  // not toggle again.
  if (m_document.hasBinaries() && data.has(kSyncBinary) &&
      (data.integer(kSyncBinary) != 0) != m_bShowBinary) {
    showBinary();
    return true;
  }
  return false;
}

void BaseViewWindowController::viewChanged() {
  AppDelegateRole* delegate = m_document.environment().appDelegate;
  // Nothing is sent without an app delegate or while view synchronisation is off.
  if (delegate == nullptr || !delegate->synchronizeViewEnabled()) return;
  SynchroData data;
  getViewPosition(data);
  m_document.getNDPosition(data);
  m_document.syncAllRelatingDocuments(data, this);
}

// --- actions ---

void BaseViewWindowController::showBinary() {
  // Toggled first, so updateFromDocument and the toolbar image read the new state.
  m_bShowBinary = !m_bShowBinary;
  updateFromDocument();
  if (m_toolbarBinary != nullptr) {
    const char* image = m_bShowBinary ? "hideBinaries.png" : "showBinaries.png";
    m_toolbarBinary->setImage(BundleImage(image), image);
  }
  // The switch goes to the related documents whether or not views are
  // synchronised.
  SynchroData data;
  data.set(kSyncBinary, int32_t{m_bShowBinary});
  m_document.syncAllRelatingDocuments(data, this);
}

void BaseViewWindowController::lutsSegmentedControlClicked(SegmentedControl& sender) {
  // The segment clicked last; in select-any mode its isSelected() already holds the toggled state.
  // The switch goes by the segment's tag (1 to 5, as set in itemForItemIdentifier), not by its
  // index.
  const int segment = sender.selectedSegment();
  SimpleLUTs* luts = m_document.luts();
  AppDelegateRole* delegate = m_document.environment().appDelegate;
  // Without LUTs nothing changes, and the control keeps whatever selection the click gave it.
  if (luts == nullptr) return;
  switch (sender.tagForSegment(segment)) {
    case 1:
      if (sender.isSelected(segment)) {
        sender.setImage(segment, BundleImage("LUT_ON"), "LUT_ON");
        luts->setEnabled(true);
      } else {
        sender.setImage(segment, BundleImage("LUT_OFF"), "LUT_OFF");
        // Turning LUTs off also ends continuous auto contrast.
        luts->setAutoContrastContinuous(false);
        luts->setEnabled(false);
      }
      if (delegate != nullptr) delegate->updateLUTsPanel();
      m_document.updateAllViews();
      break;
    case 2:
      // Tag 2 switches continuous auto contrast on or off, forces LUTs on, and runs auto contrast
      // once.
      luts->setEnabled(true);
      luts->setAutoContrastContinuous(!luts->autoContrastContinuous());
      m_document.performAutoContrast();
      break;
    case 3:
      // Tags 3 and 4 act as buttons: their segment is deselected right after the click.
      sender.setSelected(segment, false);
      luts->setEnabled(true);
      m_document.performAutoContrast();
      break;
    case 4: {
      sender.setSelected(segment, false);
      luts->setAutoContrastContinuous(false);
      luts->setEnabled(false);
      SKvLutParam& p = *luts->lutParam();
      p.Reset();
      // The source range starts at the picture minimum when that is negative, else at 0, and ends
      // at the picture maximum. For example, fPicMin −12 gives −12, and fPicMin 5 gives 0.
      p.fMinSrc = m_document.fPicMin() < 0.0f ? m_document.fPicMin() : 0.0f;
      p.fMaxSrc = m_document.fPicMax();
      if (delegate != nullptr) delegate->updateLUTsPanel();
      m_document.updateAllViews();
      break;
    }
    case 5:
      // This segment's selection follows the panel through updateLUTSButton.
      if (delegate != nullptr) delegate->toggleVisibilityForLUTsPanel();
      break;
    default:
      break;
  }
}

void BaseViewWindowController::updateLUTSButton(bool visible) {
  // Index 4 is the panel segment, tag 5.
  if (m_lutsSegmentedControl) m_lutsSegmentedControl->setSelected(4, visible);
}

void BaseViewWindowController::viewChannelsClicked(SegmentedControl& sender) {
  // s is the segment clicked last, or -1 when there is none; with -1 the mask is left as it is.
  const int s = sender.selectedSegment();
  CKvRangeMask& mask = *m_document.visibleChannels();
  if (&sender == m_viewChannelsControl) {
    if (s == 0) {
      mask.SetAll();
    } else if (s > 0) {
      mask.Clear();
      // RGB segments 1 to 3 (Red, Green, Blue) map to mask bits 2, 1 and 0. Other documents map
      // segment s to plane s + m_firstViewChannel − 1, so with the window starting at plane 4,
      // segment 2 shows plane 5.
      if (m_document.isRGB())
        mask.Set(uint32_t(3 - s), true);
      else
        mask.Set(uint32_t(s + m_firstViewChannel - 1), true);
    }
    sender.setSelected(0, s == 0);
  } else if (&sender == m_viewChannelsNextControl && m_viewChannelsControl) {
    const int32_t n = PlaneCount();
    const int32_t count = m_viewChannelsControl->segmentCount();
    if (s == 0 && m_firstViewChannel > 0) --m_firstViewChannel;
    // The window of count − 1 channel segments slides one plane per click and stays in range. With
    // n 10 and count 6, m_firstViewChannel runs from 0 to 5, showing planes up to 9.
    if (s == 1 && m_firstViewChannel < n + 1 - count) ++m_firstViewChannel;
    // Only the labels change; the selections and the mask stay as they were.
    for (int32_t i = 1; i < count; ++i)
      m_viewChannelsControl->setLabel(i, PlaneDescription(m_firstViewChannel + i - 1));
  }
  SimpleLUTs* luts = m_document.luts();
  // A channel change reruns continuous auto contrast; then the delegate, related documents and all
  // of this document's views are updated.
  if (luts != nullptr && luts->autoContrastContinuous()) m_document.performAutoContrast();
  if (AppDelegateRole* delegate = m_document.environment().appDelegate) delegate->channelChanged();
  viewChanged();
  m_document.updateAllViews();
}

// --- channel selector ---

int32_t BaseViewWindowController::PlaneCount() const {
  const InputFileProtocol* file = m_document.inputFile();
  return file != nullptr ? int32_t(file->pictureMetadata()->sPicturePlanes.uiCount) : 0;
}

QString BaseViewWindowController::PlaneDescription(int32_t plane) const {
  const InputFileProtocol* file = m_document.inputFile();
  // Empty for a plane out of range or without an input file; the mono label falls back on "Mono"
  // in that case.
  if (file == nullptr || plane < 0 || plane >= PlaneCount()) return QString();
  const CKvStringW& name = file->pictureMetadata()->sPicturePlanes.sPlane[plane].sDescription;
  return QString::fromWCharArray(name.GetString(), name.GetLength());
}

void BaseViewWindowController::resizeViewChannelsControlToContentFrame(const QRectF& r) {
  const double b = kBottomBarHeight;
  // A band 20 in from each side, running from 20 up to the bottom-bar height.
  const QRectF frame(20, 20, r.width() - 40, b - 20);
  // Made on the first call; later calls only move it. RGB starts with all four segments selected
  // and mono with its single segment; multichannel segments come from FillChannelSegments on every
  // call.
  if (!m_viewChannelsControl) {
    auto* control = new SegmentedControl(SegmentedControl::Tracking::SelectOne);
    control->action = [this](SegmentedControl& sender) { viewChannelsClicked(sender); };
    m_viewChannelsControl = control;
    if (m_document.isMultichannel()) {
      // Filled below.
    } else if (m_document.isRGB()) {
      const char* const labels[] = {"All", "Red", "Green", "Blue"};
      control->setSegmentCount(4);
      for (int i = 0; i < 4; ++i) {
        control->setLabel(i, Localized(labels[i]));
        control->setSelected(i, true);
      }
    } else if (m_document.isMono()) {
      control->setSegmentCount(1);
      const QString name = PlaneDescription(0);
      control->setLabel(0, name.isEmpty() ? Localized("Mono") : name);
      control->setSelected(0, true);
    }
    m_contentView->addSubview(control, frame);
  } else {
    m_contentView->setFrame(m_viewChannelsControl, frame);
  }
  const CKvRangeMask& mask = *m_document.visibleChannels();
  // For RGB, the selection is reread from the mask on each call, with segments 1 to 3 reversed
  // onto bits 2 to 0 as in viewChannelsClicked.
  if (m_document.isRGB() && !m_document.isMultichannel()) {
    const bool full = mask.IsFull();
    m_viewChannelsControl->setSelected(0, full);
    // A select-one control shows "All" for a full mask, which stands for
    // every colour.
    if (!full) {
      m_viewChannelsControl->setSelected(3, mask.IsSet(0));
      m_viewChannelsControl->setSelected(2, mask.IsSet(1));
      m_viewChannelsControl->setSelected(1, mask.IsSet(2));
    }
  }
  if (m_document.isMultichannel()) FillChannelSegments(r);
}

void BaseViewWindowController::FillChannelSegments(const QRectF& r) {
  const double b = kBottomBarHeight;
  const int32_t n = PlaneCount();
  // Room for the channel segments: the width less 40 of margins, 100 for the All segment, and 6.
  const double a = r.width() - 40 - 100 - 6;
  int32_t k = n;
  double segmentWidth = 0;
  // Arrows appear when the segments would have to be narrower than 30. For example, width 800
  // gives a = 654; 30 planes exceed 21.8, so the arrows appear and k = (654 − 47) / 31 = 19
  // segments of 30. With 4 planes the width is min(100, 654 / 4 − 1) = 100.
  if (n > a / 30) {
    if (!m_viewChannelsNextControl) {
      auto* arrows = new SegmentedControl(SegmentedControl::Tracking::Momentary);
      arrows->setSegmentCount(2);
      arrows->setWidth(0, 20);
      arrows->setWidth(1, 20);
      arrows->setImage(0, BundleImage("NavYalp"), "NavYalp");
      arrows->setImage(1, BundleImage("NavPlaySmall"), "NavPlaySmall");
      arrows->action = [this](SegmentedControl& sender) { viewChannelsClicked(sender); };
      m_viewChannelsNextControl = arrows;
    }
    const double arrowsWidth = 47;
    // The arrows sit 60 from the right edge, 47 wide and level with the channel control.
    m_contentView->addSubview(m_viewChannelsNextControl,
                              QRectF(r.width() - 60, 20, arrowsWidth, b - 20));
    k = std::max(0, int32_t((a - arrowsWidth) / 31));
    segmentWidth = 30;
  } else {
    if (m_viewChannelsNextControl) {
      m_contentView->removeSubview(m_viewChannelsNextControl);
      delete m_viewChannelsNextControl;
    }
    segmentWidth = n > 0 ? std::min(100.0, a / n - 1) : 100.0;
  }
  // k never exceeds n, and the first shown plane is clamped so that planes m_firstViewChannel to
  // m_firstViewChannel + k − 1 exist.
  k = std::min(k, n);
  const CKvRangeMask& mask = *m_document.visibleChannels();
  const bool full = mask.IsFull();
  SegmentedControl& control = *m_viewChannelsControl;
  // Segment 0 is All; segment i + 1 shows plane m_firstViewChannel + i and is selected only when
  // the mask is not full.
  control.setSegmentCount(k + 1);
  control.setLabel(0, Localized("All"));
  control.setWidth(0, 100);
  control.setSelected(0, full);
  m_firstViewChannel = std::max(0, std::min(m_firstViewChannel, n - k));
  for (int32_t i = 0; i < k; ++i) {
    control.setLabel(i + 1, PlaneDescription(m_firstViewChannel + i));
    control.setWidth(i + 1, segmentWidth);
    control.setSelected(i + 1, !full && mask.IsSet(uint32_t(m_firstViewChannel + i)));
  }
}

// --- texts ---

QString BaseViewWindowController::getStatusBarText() const {
  const InputFileProtocol* file = m_document.inputFile();
  if (file == nullptr) return QString();
  const SKvImageAttributes& a = *file->imageAttributes();
  const SKvPictureMetadata& md = *file->pictureMetadata();
  // Gives, for example, "RGB 8bit: 640 x 480 pixels (uncalibrated)", or "3x16bit: …" for three
  // components. A calibration is scaled to the unit KV_GetBestLengthUnit picks and shown with two
  // decimals.
  QString calibration = "uncalibrated";
  if (md.bCalibrated) {
    uint32_t unit = 0;
    KV_GetBestLengthUnit(&unit, 3, md.dCalibration);
    calibration =
        QString("%1 %2/px")
            .arg(QString::number(md.dCalibration / KV_GetLengthUnitFactor(int32_t(unit)), 'f', 2))
            .arg(QString::fromWCharArray(KV_GetUnitName(unit)));
  }
  const QString kind = m_document.isRGB()    ? QString("RGB ")
                       : m_document.isMono() ? QString("Mono ")
                                             : QString("%1x").arg(a.uiComp);
  const QString depth = a.ePixelType == KV_PIXEL_TYPE_FLOAT
                            ? QString("float")
                            : QString("%1bit").arg(a.uiBpcSignificant);
  return QString("%1%2: %3 x %4 pixels (%5)")
      .arg(kind, depth)
      .arg(a.uiWidth)
      .arg(a.uiHeight)
      .arg(calibration);
}

QString BaseViewWindowController::windowTitleForDocumentDisplayName() const {
  // The last component of the document's path.
  return QFileInfo(QString::fromStdString(m_document.absoluteUrl())).fileName();
}

QString BaseViewWindowController::windowTitle() const {
  const QString name = windowTitleForDocumentDisplayName();
  const ViewKind kind = viewKind();
  const char* kindName = kind == ViewKind::Sliced  ? "Sliced View"
                         : kind == ViewKind::Tiled ? "Tiled View"
                         : kind == ViewKind::Volume ? "Volume View"
                                                   : nullptr;
  // The main view uses the bare name; other views add their localised kind after an em dash.
  return kindName == nullptr ? name : QString("%1 \u2014 %2").arg(name, Localized(kindName));
}

// --- view switching and window events ---

void BaseViewWindowController::showMainView() {
  m_document.showMainView();
}

void BaseViewWindowController::showSlicedView() {
  m_document.showSlicedView();
}

void BaseViewWindowController::showVolumeView() {
  m_document.showVolumeView();
}

void BaseViewWindowController::showTiledView() {
  m_document.showTiledView();
}

void BaseViewWindowController::windowDidBecomeMain() {
  // The document whose window became main is made current, and the LUT panel is refreshed.
  CurrentDocument::set(&m_document);
  if (AppDelegateRole* delegate = m_document.environment().appDelegate) delegate->updateLUTsPanel();
}

void BaseViewWindowController::windowWillClose() {
  const auto& controllers = m_document.windowControllers();
  // Playback is stopped through the document's first controller, the one whose N-D control is
  // checked.
  if (!controllers.empty())
    if (NDControlProtocol* control = controllers.front()->ndControl()) control->playbackStop();
  const DocumentController* documents = m_document.environment().documentController;
  // This window is still counted: when it is the document's only window and the document is the
  // last one open, no document stays current.
  if (controllers.size() == 1 && documents != nullptr && documents->documents().size() == 1) {
    CurrentDocument::set(nullptr);
    if (AppDelegateRole* delegate = m_document.environment().appDelegate)
      delegate->updateLUTsPanel();
  }
}

void BaseViewWindowController::windowWillResize(const QSizeF& contentSize) {
  resizeViewChannelsControlToContentFrame(QRectF(QPointF(0, 0), contentSize));
}

// --- toolbar ---

std::unique_ptr<ToolbarItem> BaseViewWindowController::MakeItem(const QString& identifier,
                                                                const char* label,
                                                                const char* paletteLabel,
                                                                const char* toolTip) {
  auto item = std::make_unique<ToolbarItem>(identifier);
  item->setLabel(Localized(label));
  item->setPaletteLabel(Localized(paletteLabel));
  item->setToolTip(Localized(toolTip));
  return item;
}

bool BaseViewWindowController::documentOffersView(const HLVDocument& document, ViewKind kind) {
  switch (kind) {
    case ViewKind::Main:
      return true;
    case ViewKind::Tiled:
      return document.isND();
    case ViewKind::Volume:
      return document.zStackLoopSize() > 0;
    case ViewKind::Sliced:
      return document.zStackLoopSize() > 0 || document.timeLoopSize() > 0;
  }
  return false;
}

QStringList BaseViewWindowController::withViewSwitches(QStringList list) const {
  // The insert positions fix the final order. For an N-D document with a z-stack and a time loop,
  // list L becomes Main, Sliced, Tiled, Volume, then L.
  if (m_document.isND()) {
    list.insert(0, kShowMainViewToolbarItemIdentifier);
    list.insert(1, kShowTiledViewToolbarItemIdentifier);
  }
  if (documentOffersView(m_document, ViewKind::Volume))
    list.insert(2, kShowVolumeViewToolbarItemIdentifier);
  if (documentOffersView(m_document, ViewKind::Sliced))
    list.insert(1, kShowSlicedViewToolbarItemIdentifier);
  return list;
}

std::unique_ptr<ToolbarItem> BaseViewWindowController::itemForItemIdentifier(
    const QString& identifier, bool) {
  struct ViewItem {
    const QString& identifier;
    const char* label;
    const char* paletteLabel;
    const char* toolTip;
    const char* image;
    void (BaseViewWindowController::*action)();
  };
  const ViewItem viewItems[] = {
      {kShowMainViewToolbarItemIdentifier, "Main View", "Main View", "Show Main View",
       "view_nd_basic_32.png", &BaseViewWindowController::showMainView},
      {kShowSlicedViewToolbarItemIdentifier, "Slices", "Sliced View", "Show Sliced View",
       "view_nd_slices_32.png", &BaseViewWindowController::showSlicedView},
      {kShowVolumeViewToolbarItemIdentifier, "Volume", "Volume View", "Show Volume View",
       "view_nd_volume_32.png", &BaseViewWindowController::showVolumeView},
      {kShowTiledViewToolbarItemIdentifier, "Tiles", "Tiled View", "Show Tiled View",
       "view_nd_tiles_32.png", &BaseViewWindowController::showTiledView},
  };
  for (const ViewItem& v : viewItems) {
    if (identifier != v.identifier) continue;
    auto item = MakeItem(identifier, v.label, v.paletteLabel, v.toolTip);
    item->setImage(BundleImage(v.image), v.image);
    // The member pointer is captured by value, because v is local to the loop.
    item->action = [this, action = v.action] { (this->*action)(); };
    return item;
  }
  if (identifier == kBinariesToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "Show Binary", "Show Binary", "Show Binary");
    // Starts as "show"; showBinary swaps the image as the state flips.
    item->setImage(BundleImage("showBinaries.png"), "showBinaries.png");
    item->action = [this] { showBinary(); };
    return item;
  }
  if (identifier == kLUTsToolbarItemIdentifier) {
    auto item = MakeItem(identifier, "LUTs", "LUTs", "LUTs");
    // Five segments 39 wide, with the tags 1 to 5 that lutsSegmentedControlClicked switches on.
    // The control's size is also the item's minimum and maximum, so the toolbar keeps it at 195 ×
    // 30.
    auto* control = new SegmentedControl(SegmentedControl::Tracking::SelectAny);
    control->setSegmentCount(5);
    for (int i = 0; i < 5; ++i) {
      control->setImage(i, BundleImage(kLUTsImages[i]), kLUTsImages[i]);
      control->setWidth(i, 39);
      control->setTag(i, i + 1);
    }
    control->resize(195, 30);
    control->action = [this](SegmentedControl& sender) { lutsSegmentedControlClicked(sender); };
    item->setView(control);
    item->setMinSize(control->size());
    item->setMaxSize(control->size());
    return item;
  }
  // An unknown identifier gives null, and the toolbar adds nothing for it.
  return nullptr;
}

void BaseViewWindowController::toolbarWillAddItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kLUTsToolbarItemIdentifier) {
    // The cast holds because the LUT item's view is the SegmentedControl built in
    // itemForItemIdentifier.
    m_lutsSegmentedControl = static_cast<SegmentedControl*>(item.view());
    ShowLUTState();
  } else if (item.itemIdentifier() == kBinariesToolbarItemIdentifier) {
    setToolbarBinary(&item);
  }
}

void BaseViewWindowController::toolbarDidRemoveItem(ToolbarItem& item) {
  // Cleared so that later updates do not reach a removed item or its widgets.
  if (item.itemIdentifier() == kLUTsToolbarItemIdentifier) m_lutsSegmentedControl = nullptr;
  if (&item == m_toolbarBinary) m_toolbarBinary = nullptr;
}

bool BaseViewWindowController::validateToolbarItem(const ToolbarItem& item) const {
  // Only the binary item can be disabled: without binaries there is nothing for it to show.
  if (item.itemIdentifier() == kBinariesToolbarItemIdentifier) return m_document.hasBinaries();
  return true;
}
