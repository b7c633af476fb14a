/*
 * Shows the document's current sequence plane, converted to a QImage, as a pixmap in a label
 * inside a scroll area that the controller owns.
 */
#include "app/preview_window_controller.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include "app/hlv_document.h"
#include "app/qt_images.h"

PreviewWindowController::PreviewWindowController(HLVDocument& document)
    : m_document(document), m_window(std::make_unique<QScrollArea>()), m_label(new QLabel) {
  m_window->setWindowTitle(QFileInfo(QString::fromStdString(document.absoluteUrl())).fileName());
  m_window->setWidget(m_label);
  m_window->resize(850, 600);
  updateFromDocument();
}

PreviewWindowController::~PreviewWindowController() = default;

void PreviewWindowController::updateFromDocument() {
  const QImage image = toQImage(m_document.imageAtSequenceIndex(m_document.sequenceIndex(), false));
  m_label->setPixmap(QPixmap::fromImage(image));
  // The scroll area does not size its widget here, so the label is sized to the pixmap in order to
  // show the whole plane at full size.
  m_label->resize(m_label->sizeHint());
}

void PreviewWindowController::showWindow() {
  m_window->show();
  m_window->raise();
}
