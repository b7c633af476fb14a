#include "app/app_delegate_parts.h"

#include "app/qt_platform_services.h"

AppDelegateParts DefaultAppDelegateParts(QtPlatformServices&) {
  // The LUT panel, the export and information dialogs and the tiled,
  // sliced and volume windows are added here as they come.
  return {};
}
