/*
 * Tracks open documents in two vectors: m_documents lists every document added, and m_kept owns
 * those handed over through keepDocument. Closing a kept document destroys it. windowDidClose
 * closes a document once its last controller is gone.
 */
#include <algorithm>

#include "app/document/app_roles.h"
#include "app/document/hlv_document.h"

DocumentController::DocumentController() = default;

DocumentController::~DocumentController() {
  // Destroys every kept document; documents that are only listed are not destroyed.
  closeAllDocuments();
}

void DocumentController::addDocument(HLVDocument* document) {
  // Null and duplicate pointers are ignored, so each document appears at most once.
  if (document != nullptr &&
      std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
    m_documents.push_back(document);
}

void DocumentController::removeDocument(HLVDocument* document) {
  m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document),
                    m_documents.end());
}

HLVDocument* DocumentController::keepDocument(std::unique_ptr<HLVDocument> document) {
  HLVDocument* kept = document.get();
  if (kept == nullptr) return nullptr;
  addDocument(kept);
  m_kept.push_back(std::move(document));
  return kept;
}

void DocumentController::closeDocument(HLVDocument* document) {
  const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                               [&](const auto& held) { return held.get() == document; });
  if (it == m_kept.end()) {
    removeDocument(document);
    return;
  }
  // Out of the list first: the document's windows may look at the list
  // while they go.
  std::unique_ptr<HLVDocument> closing = std::move(*it);
  m_kept.erase(it);
  // Destroys the document; its destructor calls removeDocument when its environment names this
  // controller.
  closing.reset();
}

// Each close removes the back entry of m_kept, so the loop ends.
void DocumentController::closeAllDocuments() {
  while (!m_kept.empty()) closeDocument(m_kept.back().get());
}

void DocumentController::windowDidClose(HLVDocument* document,
                                        BaseViewWindowControllerProtocol* controller) {
  if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end()) return;
  // The controller comes back as a temporary and is destroyed at the end of this statement. A
  // controller the document does not hold gives null, and nothing closes.
  if (document->removeWindowController(controller) == nullptr) return;
  if (document->windowControllers().empty()) closeDocument(document);
}
