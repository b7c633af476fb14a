// The application-layer tests run inside one QApplication on Qt's offscreen
// platform (chosen here when the environment names none), with the
// image-file library started. The leak check runs at the end of main, while
// every thread rests (support/leak_check_at_rest.h).

#include <gtest/gtest.h>

#include <QApplication>

#include "metadata/library_startup.h"
#include "support/leak_check_at_rest.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kvtest::KeepPooledThreadsParked();
  InitLibraryAndRecordTemplates();
  const int result = RUN_ALL_TESTS();
  kvtest::CheckLeaksAtRest();
  return result;
}
