/*
 * Fills a QSurfaceFormat with the settings the header names, plus a swap interval of 1, so that
 * each buffer swap waits for a vertical refresh.
 */
#include "views/gl_surface_format.h"

QSurfaceFormat VolumeSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(16);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setSwapInterval(1);
  return format;
}
