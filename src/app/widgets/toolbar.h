#pragma once

// A window's toolbar built by identifiers: its delegate names the default
// and allowed identifiers and makes the item for each; the toolbar tells
// the delegate when an item is added or removed and asks it whether an
// item is enabled. Items show an image or a control with the label below
// (icon and label mode). The flexible space, the space and the separator
// are the toolbar's own items.

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMainWindow;
class QToolButton;
class QWidget;

inline const QString kToolbarFlexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";
inline const QString kToolbarSpaceItemIdentifier = "NSToolbarSpaceItem";
inline const QString kToolbarSeparatorItemIdentifier = "NSToolbarSeparatorItem";

class ToolbarItem {
 public:
  explicit ToolbarItem(const QString& identifier);
  ~ToolbarItem();
  ToolbarItem(const ToolbarItem&) = delete;
  ToolbarItem& operator=(const ToolbarItem&) = delete;

  const QString& itemIdentifier() const { return m_identifier; }
  QString label() const { return m_label; }
  void setLabel(const QString& label);
  QString paletteLabel() const { return m_paletteLabel; }
  void setPaletteLabel(const QString& label) { m_paletteLabel = label; }
  QString toolTip() const { return m_toolTip; }
  void setToolTip(const QString& toolTip);
  // The item's image and the name it was looked up by.
  void setImage(const QIcon& image, const QString& name);
  QString imageName() const { return m_imageName; }
  // A control shown in place of the image; the item owns it.
  void setView(QWidget* view);
  QWidget* view() const { return m_view; }
  void setMinSize(const QSize& size) { m_minSize = size; }
  void setMaxSize(const QSize& size) { m_maxSize = size; }
  QSize minSize() const { return m_minSize; }
  QSize maxSize() const { return m_maxSize; }
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }
  // The action of an image item, run when it is clicked.
  std::function<void()> action;
  // Clicks the item (image items).
  void performClick();

  // The widget that stands for the item in the toolbar.
  QWidget* representation();

 private:
  QString m_identifier;
  QString m_label;
  QString m_paletteLabel;
  QString m_toolTip;
  QIcon m_image;
  QString m_imageName;
  QPointer<QWidget> m_view;
  QSize m_minSize;
  QSize m_maxSize;
  bool m_enabled = true;
  QPointer<QWidget> m_representation;
  QPointer<QToolButton> m_button;
  QPointer<QLabel> m_labelView;
};

class ToolbarDelegate {
 public:
  virtual std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                             bool willBeInsertedIntoToolbar) = 0;
  virtual QStringList toolbarDefaultItemIdentifiers() const = 0;
  virtual QStringList toolbarAllowedItemIdentifiers() const = 0;
  virtual void toolbarWillAddItem(ToolbarItem& item) {}
  virtual void toolbarDidRemoveItem(ToolbarItem& item) {}
  virtual bool validateToolbarItem(const ToolbarItem& item) const { return true; }

 protected:
  ~ToolbarDelegate() = default;
};

class Toolbar {
 public:
  Toolbar(const QString& identifier, ToolbarDelegate& delegate);
  ~Toolbar();
  Toolbar(const Toolbar&) = delete;
  Toolbar& operator=(const Toolbar&) = delete;

  const QString& identifier() const { return m_identifier; }
  // Puts the toolbar on the window (which keeps the Qt tool bar) and adds
  // the delegate's default items.
  void attachTo(QMainWindow* window);
  QToolBar* bar() const { return m_bar; }

  int count() const { return static_cast<int>(m_items.size()); }
  ToolbarItem* itemAt(int index) const;
  // The first item of the identifier, or null.
  ToolbarItem* itemWithIdentifier(const QString& identifier) const;
  QStringList itemIdentifiers() const;
  // Adds the delegate's item for the identifier at index (at the end when
  // out of range); nothing when the delegate makes none.
  void insertItemWithIdentifier(const QString& identifier, int index);
  void removeItemAtIndex(int index);
  // Asks the delegate which items are enabled.
  void validateVisibleItems();

 private:
  std::unique_ptr<ToolbarItem> MakeItem(const QString& identifier);

  QString m_identifier;
  ToolbarDelegate& m_delegate;
  QPointer<QToolBar> m_bar;
  std::vector<std::unique_ptr<ToolbarItem>> m_items;
  std::vector<QPointer<QAction>> m_actions;
};
