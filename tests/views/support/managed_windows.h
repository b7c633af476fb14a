#pragma once

// View windows on a desktop whose window manager (openbox under Xvfb, see
// tests/views/with_window_manager.sh) frames, places and iconifies them:
// the tests wait for what the manager did and read its state of a window.

#include <QRect>
#include <QString>
#include <QStringList>

#include "app/document/view_roles.h"

class HLVDocument;
class QMainWindow;
class QWidget;

namespace kvtest {

// Whether a window manager runs for the test (KV_WINDOW_MANAGER is set).
bool HasWindowManager();
// Waits until the window manager has framed the window (its frame is
// larger than its client area) and placed it; false after ten seconds.
bool Framed(const QWidget& window);
// The document's window of the view kind, or null.
QMainWindow* WindowOf(HLVDocument& document, ViewKind kind);
// The state the window manager gives the window in its WM_STATE property
// ("Normal", "Iconic", ...), as xprop (KV_XPROP, else the one on the path)
// reads it; empty when it has none.
QString WindowManagerState(const QWidget& window);
// Runs the event loop until the window manager gives the window the state;
// false when it has not after ten seconds.
bool ReachesWindowManagerState(const QWidget& window, const QString& state);
// The states the window manager keeps in the window's _NET_WM_STATE
// ("_NET_WM_STATE_MAXIMIZED_VERT", ...); empty when it has none.
QStringList NetWindowStates(const QWidget& window);
// The window's frame as the window manager draws it: its client area grown
// by the _NET_FRAME_EXTENTS the manager gives it (the toolkit's own frame
// geometry can lag behind a change of decoration).
QRect WindowManagerFrame(const QWidget& window);
// Runs the event loop until the window manager shows the window (WM_STATE
// "Normal") maximized both ways with its frame on the screen's whole free
// area, or neither (a window smaller than the screen), and a little longer
// for its frame to come back; false when it has not after ten seconds.
bool ReachesShown(const QWidget& window, bool maximized);

}  // namespace kvtest
