#pragma once

// The view-switch items that every view window puts in its toolbar, by
// what the document has.

#include <QStringList>

class HLVDocument;

// The list with "Show Main View" at 0 and "Show Tiled View" at 1 for a
// multi-dimensional document, then "Show Volume View" at 2 when it has a Z
// stack, then "Show Sliced View" at 1 when it has a Z stack or a time loop.
QStringList WithViewSwitchItems(const HLVDocument& document, QStringList list);
