/*
 * Sets up the pluggable pieces of the application. It first registers window makers for the
 * volume, sliced and tiled views with the platform, so makeWindowController can build them per
 * document, then answers the delegate's parts. The LUT panel maker binds the panel to
 * AppDelegate::shared() when called, and each dialog part runs its dialog modally on the stack.
 */
#include "app/application/app_delegate_parts.h"

#include "app/application/qt_platform_services.h"
#include "app/export/nd_export_controller.h"
#include "app/information/nd_information_controller.h"
#include "app/lut_panel/lut_control_panel_controller.h"
#include "app/platform/qt_dialog_services.h"
#include "views/sliced_view_window_controller.h"
#include "views/tiled_view_window_controller.h"
#include "views/volume_view_window_controller.h"

AppDelegateParts DefaultAppDelegateParts(QtPlatformServices& platform) {
  // The main view has no maker here; only these three kinds are registered.
  platform.setWindowMaker(ViewKind::Volume, [](HLVDocument& document) {
    return std::make_unique<VolumeViewWindowController>(document);
  });
  platform.setWindowMaker(ViewKind::Sliced, [](HLVDocument& document) {
    return std::make_unique<SlicedViewWindowController>(document);
  });
  platform.setWindowMaker(ViewKind::Tiled, [](HLVDocument& document) {
    return std::make_unique<TiledViewWindowController>(document);
  });
  AppDelegateParts parts;
  parts.makeLUTPanel = [] {
    // Resolved at call time, so the delegate must already be constructed when awakeFromNib runs
    // this.
    return std::make_unique<LUTControlPanelController>(AppDelegate::shared());
  };
  parts.runExportDialog = [](HLVDocument& document) {
    QtDialogServices services;
    NDExportController dialog(document, services);
    dialog.exec();
  };
  parts.runInformationDialog = [](HLVDocument& document) {
    NDInformationController dialog(document);
    dialog.exec();
  };
  return parts;
}
