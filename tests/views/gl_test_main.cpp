// The OpenGL tests of the views run inside one QApplication on a real X
// display (xvfb-run gives them one), with the image-file library started.

#include <gtest/gtest.h>

#include <QApplication>

#include "metadata/library_startup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  InitLibraryAndRecordTemplates();
  return RUN_ALL_TESTS();
}
