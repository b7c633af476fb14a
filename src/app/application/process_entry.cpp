/*
 * Prepares the process and runs the viewer. It sets the locale and starts the library, then prints
 * the self-test line. It then builds a Qt application with its settings, platform services and
 * delegate, opens the argument files and enters the event loop.
 */
#include "app/application/process_entry.h"

#include <QApplication>
#include <QSettings>
#include <QStringList>
#include <clocale>
#include <cwchar>

#include "app/application/app_delegate.h"
#include "app/application/app_delegate_parts.h"
#include "app/application/qt_platform_services.h"
#include "metadata/library_startup.h"

const char* ProcessEntry::SetCharacterLocale() {
  // setlocale answers null for a locale the machine lacks, so the loop moves on to the next name.
  for (const char* name : {"en_US.UTF-8", "C.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr) return name;
  return nullptr;
}

void ProcessEntry::PrintEncodingSelfTest(std::FILE* out) {
  static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32");
  const char narrow[] = "\xE6\xB0\xB4";
  const wchar_t* constant = L"\u6C34";
  const wchar_t built[] = {wchar_t(0x6C34), 0};
  std::fprintf(out, "<%s-%ls-%ls>\n", narrow, constant, built);
  std::fflush(out);
}

int ProcessEntry::Run(int argc, char** argv) {
  SetCharacterLocale();
  InitLibraryAndRecordTemplates();
  ResetPreviewGenerators();
  // The two wide strings are printed with %ls, so the line depends on the locale set above.
  PrintEncodingSelfTest(stdout);

  QApplication application(argc, argv);
  QApplication::setApplicationName(AppDelegate::appName());
  QApplication::setOrganizationName("Kestravole");
  QSettings settings;
  QtPlatformServices platform;
  AppDelegate delegate(settings, platform, DefaultAppDelegateParts(platform));
  delegate.awakeFromNib();
  QObject::connect(&application, &QApplication::aboutToQuit, &delegate,
                   [&delegate] { delegate.applicationWillTerminate(); });

  QStringList files = QApplication::arguments();
  // The first argument is the program itself, not a file.
  files.removeFirst();
  for (const QString& file : files) delegate.openDocumentWithContentsOfURL(file, true);
  // No untitled documents: without a file the user picks some, and the
  // application ends when none opens.
  if (files.isEmpty()) delegate.openDocument();
  // Answers 1 without entering the loop when nothing opened, either from the arguments or from the
  // picker.
  if (delegate.documentController().documents().empty()) return 1;
  return QApplication::exec();
}
