#include "app/app_delegate_parts.h"

#include "app/qt_platform_services.h"
#include "views/volume_view_window_controller.h"

AppDelegateParts DefaultAppDelegateParts(QtPlatformServices& platform) {
  platform.setWindowMaker(ViewKind::Volume, [](HLVDocument& document) {
    return std::make_unique<VolumeViewWindowController>(document);
  });
  // The LUT panel, the export and information dialogs and the tiled and
  // sliced windows are added here as they come.
  return {};
}
