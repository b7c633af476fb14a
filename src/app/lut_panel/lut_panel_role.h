#pragma once

// The LUT panel as the application delegate drives it. The delegate holds
// the panel only through this interface, so it does not depend on the
// panel's widgets.

class LUTPanelRole {
 public:
  virtual ~LUTPanelRole() = default;
  // Rebuilds the panel from the current document.
  virtual void updateFromCurrentDocument() = 0;
  // Follows the current document's visible channels.
  virtual void channelChanged() = 0;
  virtual bool isPanelVisible() const = 0;
  virtual void setPanelVisible(bool visible) = 0;
};
