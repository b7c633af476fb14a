#pragma once

// The images the windows name (toolbar items, segments, playback buttons).
// They are drawn in code rather than read from files: only their names and
// where they are used matter to the program. An unknown name gives an empty
// icon.

#include <QIcon>
#include <QString>

QIcon BundleImage(const QString& name);
