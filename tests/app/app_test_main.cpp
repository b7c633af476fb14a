// The application-layer tests run inside one QApplication on Qt's offscreen
// platform (chosen here when the environment names none), with the
// image-file library started.

#include <gtest/gtest.h>

#include <QApplication>

#include "metadata/library_startup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  InitLibraryAndRecordTemplates();
  return RUN_ALL_TESTS();
}
