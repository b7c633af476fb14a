/*
 * Builds a toolbar item list by inserting view-switch identifiers at fixed positions in the given
 * list.
 */
#include "app/windows/view_switch_items.h"

#include "app/document/hlv_document.h"
#include "app/windows/base_view_window_controller.h"

QStringList WithViewSwitchItems(const HLVDocument& d, QStringList list) {
  if (d.isND()) {
    list.insert(0, kShowMainViewToolbarItemIdentifier);
    list.insert(1, kShowTiledViewToolbarItemIdentifier);
  }
  if (d.zStackLoopSize() > 0) list.insert(2, kShowVolumeViewToolbarItemIdentifier);
  // Inserted last, so an ND document with a Z stack ends with Main, Sliced, Tiled, Volume in
  // front.
  if (d.zStackLoopSize() > 0 || d.timeLoopSize() > 0)
    list.insert(1, kShowSlicedViewToolbarItemIdentifier);
  return list;
}
