/*
 * Builds the delegate's parts: a LUT panel bound to the shared delegate, and modal export and
 * information dialogs made on the stack for one document; the platform argument is left untouched.
 */
#include "app/app_delegate_parts.h"

#include "app/lut_control_panel_controller.h"
#include "app/nd_export_controller.h"
#include "app/nd_information_controller.h"
#include "app/qt_dialog_services.h"
#include "app/qt_platform_services.h"

AppDelegateParts DefaultAppDelegateParts(QtPlatformServices&) {
  // The tiled, sliced and volume windows are added here as they come.
  AppDelegateParts parts;
  parts.makeLUTPanel = [] {
    // Called later, not now, so AppDelegate::shared() must already answer the delegate.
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
