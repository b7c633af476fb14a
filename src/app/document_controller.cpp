/*
 * Keeps the list of open documents free of null and duplicates. Removing a document that is not in
 * the list leaves the list unchanged.
 */
#include <algorithm>

#include "app/app_roles.h"

void DocumentController::addDocument(HLVDocument* document) {
  if (document != nullptr &&
      std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
    m_documents.push_back(document);
}

void DocumentController::removeDocument(HLVDocument* document) {
  m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document),
                    m_documents.end());
}
