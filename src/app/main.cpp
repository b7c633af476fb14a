// The viewer's process entry: starts the image-file library, opens the ND2
// file named on the command line as a document and shows it.
//   kvviewer FILE.nd2

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/hlv_document.h"
#include "app/qt_platform_services.h"
#include "metadata/library_startup.h"

int main(int argc, char** argv) {
  InitLibraryAndRecordTemplates();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Halvora Viewer");
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: kvviewer FILE.nd2\n");
    return 2;
  }
  DocumentController documents;
  QtPlatformServices platform;
  const QFileInfo file(arguments[1]);
  auto document =
      std::make_unique<HLVDocument>(DocumentEnvironment{&documents, nullptr, &platform});
  if (!document->readFromURL(file.absoluteFilePath().toStdString(), kND2DocumentType, nullptr)) {
    QMessageBox::critical(nullptr, QApplication::applicationName(),
                          QString("The document \"%1\" could not be opened.").arg(file.fileName()));
    return 1;
  }
  documents.addDocument(document.get());
  document->makeWindowControllers();
  for (const auto& controller : document->windowControllers()) controller->showWindow();
  return QApplication::exec();
}
