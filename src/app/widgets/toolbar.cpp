/*
 * Builds a Qt tool bar from item identifiers and keeps it in step with the items. Toolbar makes
 * the two spaces and the separator itself and asks its delegate for every other item. It inserts
 * the item's widget into the QToolBar and stores the item and its QAction at the same index in two
 * parallel vectors, so an index into one holds for the other. ToolbarItem builds its widget on the
 * first representation() call; later setters push their changes into that widget if it exists.
 */
#include "app/widgets/toolbar.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

ToolbarItem::ToolbarItem(const QString& identifier) : m_identifier(identifier) {}

// m_view is a QPointer. When the view sits in the representation box, deleting the box deletes the
// view too and clears m_view, so the second delete is of null.
ToolbarItem::~ToolbarItem() {
  delete m_representation;
  delete m_view;
}

void ToolbarItem::setLabel(const QString& label) {
  m_label = label;
  if (m_button) m_button->setText(label);
  if (m_labelView) m_labelView->setText(label);
}

void ToolbarItem::setToolTip(const QString& toolTip) {
  m_toolTip = toolTip;
  if (m_representation) m_representation->setToolTip(toolTip);
}

void ToolbarItem::setImage(const QIcon& image, const QString& name) {
  m_image = image;
  m_imageName = name;
  if (m_button) m_button->setIcon(image);
}

// The item owns its view: a new view replaces and deletes the old one, while passing the current
// view again keeps it.
void ToolbarItem::setView(QWidget* view) {
  if (m_view != view) delete m_view;
  m_view = view;
}

void ToolbarItem::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (m_representation) m_representation->setEnabled(enabled);
}

// Checks m_enabled itself, so a direct call on a disabled item does nothing; so does a call on an
// item without an action.
void ToolbarItem::performClick() {
  if (m_enabled && action) action();
}

// Built once and cached. Without a view, the item becomes a text-under-icon QToolButton with 32×32
// icons. With one, the view is centred in a box with the label below it, and a min or max size
// applies only when it has been set (a non-empty QSize). Both kinds take the tooltip and enabled
// state at the end.
QWidget* ToolbarItem::representation() {
  if (m_representation) return m_representation;
  if (m_view == nullptr) {
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(m_image);
    button->setIconSize(QSize(32, 32));
    button->setText(m_label);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, button, [this] { performClick(); });
    m_button = button;
    m_representation = button;
  } else {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    if (!m_minSize.isEmpty()) m_view->setMinimumSize(m_minSize);
    if (!m_maxSize.isEmpty()) m_view->setMaximumSize(m_maxSize);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    auto* label = new QLabel(m_label);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    m_labelView = label;
    m_representation = box;
  }
  m_representation->setToolTip(m_toolTip);
  m_representation->setEnabled(m_enabled);
  return m_representation;
}

Toolbar::Toolbar(const QString& identifier, ToolbarDelegate& delegate)
    : m_identifier(identifier), m_delegate(delegate) {}

Toolbar::~Toolbar() {
  // The items' widgets go with the items; the Qt tool bar stays with its
  // window.
  m_items.clear();
}

// The QToolBar is made on the first call and kept. Moving, floating and hiding it from the tool
// bar menu are switched off. Default items are appended in the delegate's order.
void Toolbar::attachTo(QMainWindow* window) {
  if (m_bar == nullptr) {
    m_bar = new QToolBar;
    m_bar->setObjectName(m_identifier);
    m_bar->setMovable(false);
    m_bar->setFloatable(false);
    m_bar->toggleViewAction()->setEnabled(false);
  }
  window->addToolBar(Qt::TopToolBarArea, m_bar);
  for (const QString& identifier : m_delegate.toolbarDefaultItemIdentifiers())
    insertItemWithIdentifier(identifier, count());
}

ToolbarItem* Toolbar::itemAt(int index) const {
  return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
}

ToolbarItem* Toolbar::itemWithIdentifier(const QString& identifier) const {
  for (const auto& item : m_items)
    if (item->itemIdentifier() == identifier) return item.get();
  return nullptr;
}

QStringList Toolbar::itemIdentifiers() const {
  QStringList identifiers;
  for (const auto& item : m_items) identifiers << item->itemIdentifier();
  return identifiers;
}

std::unique_ptr<ToolbarItem> Toolbar::MakeItem(const QString& identifier) {
  if (identifier == kToolbarFlexibleSpaceItemIdentifier) {
    auto item = std::make_unique<ToolbarItem>(identifier);
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    item->setView(space);
    return item;
  }
  if (identifier == kToolbarSpaceItemIdentifier) {
    auto item = std::make_unique<ToolbarItem>(identifier);
    auto* space = new QWidget;
    space->setFixedWidth(16);
    item->setView(space);
    return item;
  }
  if (identifier == kToolbarSeparatorItemIdentifier)
    return std::make_unique<ToolbarItem>(identifier);
  return m_delegate.itemForItemIdentifier(identifier, true);
}

void Toolbar::insertItemWithIdentifier(const QString& identifier, int index) {
  std::unique_ptr<ToolbarItem> item = MakeItem(identifier);
  // Without an attached bar, the new item is dropped. An index out of range, such as 7 with 3
  // items, becomes 3; before is then null and the action is appended.
  if (item == nullptr || m_bar == nullptr) return;
  if (index < 0 || index > count()) index = count();
  QAction* before = index < count() ? m_actions[size_t(index)].data() : nullptr;
  QAction* action = nullptr;
  // A separator gets no widget. The spaces go in as their bare view, and every other item as its
  // representation.
  if (identifier == kToolbarSeparatorItemIdentifier) {
    action = m_bar->insertSeparator(before);
  } else if (identifier == kToolbarFlexibleSpaceItemIdentifier ||
             identifier == kToolbarSpaceItemIdentifier) {
    action = m_bar->insertWidget(before, item->view());
  } else {
    action = m_bar->insertWidget(before, item->representation());
  }
  ToolbarItem& added = *item;
  m_items.insert(m_items.begin() + index, std::move(item));
  m_actions.insert(m_actions.begin() + index, action);
  // Runs after both vectors hold the new entry, so count() and itemAt() already include the item.
  m_delegate.toolbarWillAddItem(added);
}

void Toolbar::removeItemAtIndex(int index) {
  if (index < 0 || index >= count()) return;
  // The item is moved out so it stays alive while the delegate is told; it is destroyed on return,
  // after its action.
  std::unique_ptr<ToolbarItem> item = std::move(m_items[size_t(index)]);
  QPointer<QAction> action = m_actions[size_t(index)];
  m_items.erase(m_items.begin() + index);
  m_actions.erase(m_actions.begin() + index);
  m_delegate.toolbarDidRemoveItem(*item);
  if (m_bar && action) m_bar->removeAction(action);
  // A widget action deletes the widget it holds.
  delete action;
}

void Toolbar::validateVisibleItems() {
  for (const auto& item : m_items) item->setEnabled(m_delegate.validateToolbarItem(*item));
}
