/*
 * Runs Qt's modal message box and folder dialog, parented to the window given at construction.
 */
#include "app/platform/qt_dialog_services.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

int QtDialogServices::runCriticalAlert(const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons) {
  QMessageBox box(m_parent);
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle(QString::fromStdString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(message));
  std::vector<QAbstractButton*> made;
  for (const std::string& text : buttons)
    made.push_back(box.addButton(QString::fromStdString(text), QMessageBox::AcceptRole));
  if (!made.empty()) box.setDefaultButton(static_cast<QPushButton*>(made.front()));
  box.exec();
  // Maps the clicked button back to its place in buttons; the result is -1 when it is none of the
  // added ones, as with an empty list.
  for (size_t i = 0; i < made.size(); ++i)
    if (box.clickedButton() == made[i]) return static_cast<int>(i);
  return -1;
}

bool QtDialogServices::chooseFolder(const std::string& start, std::string* chosen) {
  const QString folder = QFileDialog::getExistingDirectory(
      m_parent, QString(), QString::fromStdString(start), QFileDialog::ShowDirsOnly);
  // An empty path is how the dialog reports a cancel; a null chosen also gives false, even after a
  // folder was picked.
  if (folder.isEmpty() || chosen == nullptr) return false;
  *chosen = folder.toStdString();
  return true;
}
