/*
 * Keeps the current document in a file-level pointer and calls the single observer only when set
 * changes it.
 */
#include "app/document/current_document.h"

#include <utility>

namespace {

HLVDocument* g_currentDocument = nullptr;
std::function<void()> g_currentDocumentObserver;

}  // namespace

HLVDocument* CurrentDocument::get() {
  return g_currentDocument;
}

void CurrentDocument::set(HLVDocument* document) {
  // Setting the same document again does not notify.
  if (g_currentDocument == document) return;
  g_currentDocument = document;
  if (g_currentDocumentObserver) g_currentDocumentObserver();
}

void CurrentDocument::setObserver(std::function<void()> observer) {
  g_currentDocumentObserver = std::move(observer);
}
