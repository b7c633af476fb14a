#pragma once

// Visible texts of the windows: looked up in the application's string table
// with the English text as key; without a translation the key itself is
// shown.

#include <QString>

QString Localized(const char* key);
