#include "app/platform/localized.h"

#include <QCoreApplication>

QString Localized(const char* key) {
  return QCoreApplication::translate("Localizable", key);
}
