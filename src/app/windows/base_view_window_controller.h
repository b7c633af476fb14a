#pragma once

// The frame every view window of a document shares: a 50-point bottom bar
// with the channel selector and a one-line status text, the loop
// navigation bar standing on it for multi-dimensional documents, a toolbar
// whose shared items switch views, drive the LUTs and toggle the binary
// layers, the binary-layer switch kept in step with related documents, the
// window title and the application's current document.
//
// A subclass (main, tiled, sliced, volume window) calls initWithDocument
// from its constructor (that makes the window and the frame, asking the
// subclass for its toolbar items), builds its view in the content view
// above the loop bar, and calls up where its overrides are marked so.
// The window's content view lays its subviews out from the bottom-left
// corner (BottomUpView), as the frames below are given.
//
// Everything runs on the main thread.

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/document/view_roles.h"
#include "app/widgets/segmented_control.h"
#include "app/widgets/toolbar.h"

class BottomUpView;
class HLVDocument;
class NDControl;
class QLabel;
class QMainWindow;
class ViewWindow;

// Toolbar and item identifiers shared by the view windows.
inline const QString kDocumentToolbarIdentifier = "My Document Toolbar Identifier";
inline const QString kLUTsToolbarItemIdentifier = "LUTs";
inline const QString kBinariesToolbarItemIdentifier = "Binaries";
inline const QString kShowMainViewToolbarItemIdentifier = "Show Main View";
inline const QString kShowSlicedViewToolbarItemIdentifier = "Show Sliced View";
inline const QString kShowVolumeViewToolbarItemIdentifier = "Show Volume View";
inline const QString kShowTiledViewToolbarItemIdentifier = "Show Tiled View";
inline const QString kActiveLoopToolbarItemIdentifier = "Active Loop";

class BaseViewWindowController : public BaseViewWindowControllerProtocol, public ToolbarDelegate {
 public:
  // Thickness of the bottom bar (the window's bottom content border).
  static constexpr double kBottomBarHeight = 50;

  ~BaseViewWindowController() override;

  // Puts the application's menu on every view window made from now on. The
  // application delegate sets it while it lives; without one a window has
  // no menu.
  static void setMainMenuInstaller(std::function<void(QMainWindow*)> installer);
  // Whether the document has what a view kind shows: the main view always,
  // the tiled view loops, the volume view a Z stack, the sliced view a Z
  // stack or a time loop.
  static bool documentOffersView(const HLVDocument& document, ViewKind kind);

  // --- what the document asks (subclasses call up first) ---
  NDControlProtocol* ndControl() override;
  // Lays the channel selector out again and shows the LUT state on the
  // "LUTs" item.
  void updateFromDocument() override;
  // Applies "kSyncBinary"; true when that toggled the binary layers.
  bool setViewPosition(const SynchroData& data) override;
  // Stores "kSyncBinary".
  void getViewPosition(SynchroData& data) override;
  // With view synchronisation on, sends this window's view and the
  // document's position to the related documents.
  void viewChanged() override;
  void showWindow() override;

  // --- the frame ---
  HLVDocument& document() const { return m_document; }
  QMainWindow* window() const;
  // The window's content view; subviews are framed from its bottom.
  BottomUpView* contentView() const { return m_contentView; }
  Toolbar* toolbar() const { return m_toolbar.get(); }
  // The loop bar as a widget (null when the document is not
  // multi-dimensional).
  NDControl* ndControlView() const { return m_ndControl; }
  SegmentedControl* viewChannelsControl() const { return m_viewChannelsControl; }
  SegmentedControl* viewChannelsNextControl() const { return m_viewChannelsNextControl; }
  SegmentedControl* lutsSegmentedControl() const { return m_lutsSegmentedControl; }
  ToolbarItem* toolbarBinary() const { return m_toolbarBinary; }
  void setToolbarBinary(ToolbarItem* item) { m_toolbarBinary = item; }
  QLabel* statusBarText() const { return m_statusBarText; }
  int32_t firstViewChannel() const { return m_firstViewChannel; }
  bool bShowBinary() const { return m_bShowBinary; }
  // The top of the loop bar in the content view, or the bottom bar's
  // height when there is none: where a subclass's view starts.
  double viewBottom() const;

  // --- actions ---
  // Toggles the binary layers here and in the related documents' windows.
  void showBinary();
  void lutsSegmentedControlClicked(SegmentedControl& sender);
  void viewChannelsClicked(SegmentedControl& sender);
  // Shows whether the LUT panel is visible on the "LUTs" item.
  void updateLUTSButton(bool visible);
  // Lays the channel selector out for a content rectangle.
  void resizeViewChannelsControlToContentFrame(const QRectF& contentFrame);
  QString getStatusBarText() const;
  QString windowTitleForDocumentDisplayName() const;
  // The window's title: the document's name, and for the views other than
  // the main one their kind, "name.nd2 — Sliced View", so that the task bar
  // tells the windows apart.
  QString windowTitle() const;
  // The view-switch actions: forwards to the document.
  virtual void showMainView();
  virtual void showSlicedView();
  virtual void showVolumeView();
  virtual void showTiledView();

  // --- window events (subclasses call up) ---
  virtual void windowDidBecomeMain();
  virtual void windowWillClose();
  // The content area has taken a new size (Qt resizes, then tells; the
  // size is that of the content view). This class lays out the channel
  // selector; a subclass lays out its view and calls up or does both.
  virtual void windowWillResize(const QSizeF& contentSize);

  // --- toolbar (subclasses answer the lists, build their own items and
  // pass other identifiers up; they call up last in the notifications) ---
  std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                     bool willBeInsertedIntoToolbar) override;
  void toolbarWillAddItem(ToolbarItem& item) override;
  void toolbarDidRemoveItem(ToolbarItem& item) override;
  bool validateToolbarItem(const ToolbarItem& item) const override;

 protected:
  explicit BaseViewWindowController(HLVDocument& document);
  // Makes the window with the content rectangle (position and size of the
  // content area) and builds the frame: loop bar, toolbar, channel
  // selector, status text.
  void initWithDocument(const QRect& contentRect);
  // A toolbar item with the shared look: label, palette label and tooltip
  // looked up in the string table.
  static std::unique_ptr<ToolbarItem> MakeItem(const QString& identifier, const char* label,
                                               const char* paletteLabel, const char* toolTip);
  // The toolbar list with the view switches that the document offers put
  // in front: main and tiled views for multi-dimensional documents, the
  // volume view for a Z stack, the sliced view for a Z stack or time loop.
  QStringList withViewSwitches(QStringList list) const;

 private:
  // Moves the new window to its place (see app/windows/window_placement.h);
  // origin is the kind's own place of its content's lower-left corner,
  // from the screen's lower-left corner.
  void PlaceNewWindow(const QPoint& origin);
  void ShowLUTState();
  void FillChannelSegments(const QRectF& contentFrame);
  QString PlaneDescription(int32_t plane) const;
  int32_t PlaneCount() const;

  HLVDocument& m_document;
  std::unique_ptr<ViewWindow> m_window;
  BottomUpView* m_contentView = nullptr;  // owned by the window
  std::unique_ptr<Toolbar> m_toolbar;
  NDControl* m_ndControl = nullptr;  // owned by the content view
  QPointer<SegmentedControl> m_viewChannelsControl;
  QPointer<SegmentedControl> m_viewChannelsNextControl;
  QPointer<SegmentedControl> m_lutsSegmentedControl;
  ToolbarItem* m_toolbarBinary = nullptr;  // held by the toolbar
  QLabel* m_statusBarText = nullptr;       // owned by the content view
  int32_t m_firstViewChannel = 0;
  bool m_bShowBinary = false;
};
