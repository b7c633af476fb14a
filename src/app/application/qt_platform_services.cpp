/*
 * Qt versions of the platform services: alerts as message boxes, opening files through the desktop
 * services and the home folder from QDir. Window controllers come from the registered makers, with
 * a built-in main window.
 */
#include "app/application/qt_platform_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/windows/main_view_window_controller.h"

int QtPlatformServices::runAlert(const std::string& title, const std::string& message,
                                 const std::vector<std::string>& buttons) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(message));
  std::vector<QAbstractButton*> made;
  for (const std::string& text : buttons)
    made.push_back(box.addButton(QString::fromStdString(text), QMessageBox::AcceptRole));
  // The first button becomes the default, which matches index 0 of the interface.
  if (!made.empty()) box.setDefaultButton(static_cast<QPushButton*>(made.front()));
  box.exec();
  // The clicked button is matched by pointer to its position in buttons. The answer is -1 when
  // none of the added buttons was clicked.
  for (size_t i = 0; i < made.size(); ++i)
    if (box.clickedButton() == made[i]) return static_cast<int>(i);
  return -1;
}

bool QtPlatformServices::openWithDefaultApplication(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string QtPlatformServices::homeFolder() const {
  return QDir::homePath().toStdString();
}

std::unique_ptr<BaseViewWindowControllerProtocol> QtPlatformServices::makeWindowController(
    ViewKind kind, HLVDocument& document) {
  // A registered maker wins even for the main kind. An empty function counts as none and falls
  // through to the built-in case.
  if (const auto maker = m_makers.find(kind); maker != m_makers.end() && maker->second)
    return maker->second(document);
  if (kind == ViewKind::Main) return std::make_unique<MainViewWindowController>(document);
  return nullptr;
}

void QtPlatformServices::setWindowMaker(ViewKind kind, WindowMaker maker) {
  m_makers[kind] = std::move(maker);
}
