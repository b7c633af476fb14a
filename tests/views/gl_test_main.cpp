// The OpenGL tests of the views run inside one QApplication on a real X
// display (xvfb-run gives them one), with the surface format the viewer
// asks for and the image-file library started.

#include <gtest/gtest.h>

#include <QApplication>

#include "metadata/library_startup.h"
#include "views/gl_surface_format.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetVolumeSurfaceFormat();
  QApplication application(argc, argv);
  InitLibraryAndRecordTemplates();
  return RUN_ALL_TESTS();
}
