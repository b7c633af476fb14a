#pragma once

// What the document expects of its view windows and of their loop
// navigation bars, as plain interfaces: the Qt windows implement them, the
// tests put fakes there.

#include <cstdint>

class SynchroData;

// The view kinds a document can show; a document has at most one window of
// each kind that it brings up itself.
enum class ViewKind { Main, Tiled, Sliced, Volume };

// The loop navigation bar of a view window, as the document drives it.
class NDControlProtocol {
 public:
  // Re-reads every loop position from the document's loop data.
  virtual void updatePosFromData() = 0;
  // Shows which loop plays, from the document's loop data.
  virtual void updatePlayingStateFromData() = 0;
  // Ends the document's playback, in whichever bar drives it.
  virtual void playbackStop() = 0;

 protected:
  ~NDControlProtocol() = default;
};

// What a loop navigation bar tells its document (the document implements it).
class NDControlDelegate {
 public:
  virtual void NDControlHasChangedPosition() = 0;
  virtual void NDControlHasChangedPlayingState() = 0;

 protected:
  ~NDControlDelegate() = default;
};

// A view window of a document. The document owns its window controllers.
class BaseViewWindowControllerProtocol {
 public:
  virtual ~BaseViewWindowControllerProtocol() = default;

  // The kind of window, for finding the one window of a kind.
  virtual ViewKind viewKind() const = 0;
  // The window's loop navigation bar, or null.
  virtual NDControlProtocol* ndControl() = 0;
  // Shows the document's current state.
  virtual void updateFromDocument() = 0;
  // Applies the view keys it knows; true when the window changed.
  virtual bool setViewPosition(const SynchroData& data) = 0;
  // Writes its view keys.
  virtual void getViewPosition(SynchroData& data) = 0;
  // Broadcasts its view settings and the document's position (when views
  // are synchronised).
  virtual void viewChanged() = 0;
  // Brings the window to the front.
  virtual void showWindow() = 0;
};
