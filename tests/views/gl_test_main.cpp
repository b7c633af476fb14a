// The OpenGL tests of the views run inside one QApplication on a real X
// display (xvfb-run gives them one), with the image-file library started.
// The application object is kept to the end of the process: closing it
// would unload the GL driver before LeakSanitizer looks, and the driver's
// own memory would then read as leaks of unknown code. The leak check runs
// at the end of main, while every thread rests (support/leak_check_at_rest.h).

#include <gtest/gtest.h>

#include <QApplication>

#include "metadata/library_startup.h"
#include "support/leak_check_at_rest.h"

namespace {

QApplication* g_application = nullptr;

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_application = new QApplication(argc, argv);
  kvtest::KeepPooledThreadsParked();
  InitLibraryAndRecordTemplates();
  const int result = RUN_ALL_TESTS();
  kvtest::CheckLeaksAtRest();
  return result;
}
