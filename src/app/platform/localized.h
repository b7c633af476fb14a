#pragma once

// Visible texts of the windows: looked up in the application's string table
// with the English text as key; without a translation the key itself is
// shown.

#include <QString>

QString Localized(const char* key);

// A menu or menu-item title: the text of key with its mnemonic, the first
// occurrence of the letter, marked (Alt with the letter chooses it). A
// translation without that letter gets it after the text, "(&X)".
QString LocalizedMenuTitle(const char* key, QChar mnemonic);
