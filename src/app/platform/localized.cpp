/*
 * Looks up texts in the "Localizable" translation context and marks menu mnemonics with Qt's
 * ampersand.
 */
#include "app/platform/localized.h"

#include <QCoreApplication>

QString Localized(const char* key) {
  return QCoreApplication::translate("Localizable", key);
}

QString LocalizedMenuTitle(const char* key, QChar mnemonic) {
  QString title = Localized(key);
  // Literal ampersands are doubled so that Qt shows them instead of reading a mnemonic mark.
  title.replace('&', "&&");
  const qsizetype at = title.indexOf(mnemonic);
  if (at < 0) return title + " (&" + mnemonic.toUpper() + ")";
  return title.insert(at, '&');
}
