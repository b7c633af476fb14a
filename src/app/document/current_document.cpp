#include "app/document/current_document.h"

namespace {

HLVDocument* g_currentDocument = nullptr;

}  // namespace

HLVDocument* CurrentDocument::get() {
  return g_currentDocument;
}

void CurrentDocument::set(HLVDocument* document) {
  g_currentDocument = document;
}
