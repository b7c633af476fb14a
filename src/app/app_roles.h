#pragma once

// What the document expects of the application around it: the application
// delegate's switches and panel, the platform's alerts, file opening and
// window making, and the list of open documents. Every pointer of a
// DocumentEnvironment may be null; the document then skips what it would
// have asked (as for a document made without windows).

#include <memory>
#include <string>
#include <vector>

#include "app/view_roles.h"

class HLVDocument;

// The application delegate as the documents use it.
class AppDelegateRole {
 public:
  virtual bool synchronizeViewEnabled() const = 0;
  virtual void updateLUTsPanel() = 0;

 protected:
  ~AppDelegateRole() = default;
};

// The platform services of the documents.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  // A modal alert; the index of the button chosen (0 is the first, the
  // default button).
  virtual int runAlert(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons) = 0;
  // Opens a file with the default application for its type.
  virtual bool openWithDefaultApplication(const std::string& path) = 0;
  // The user's home folder (UTF-8, no trailing separator).
  virtual std::string homeFolder() const = 0;
  // A new window controller of the kind for the document (not yet shown), or
  // null when the kind is not available.
  virtual std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) = 0;
};

// The application's open documents, in the order they were opened. A
// document takes itself out when it is destroyed.
class DocumentController {
 public:
  const std::vector<HLVDocument*>& documents() const { return m_documents; }
  void addDocument(HLVDocument* document);
  void removeDocument(HLVDocument* document);

 private:
  std::vector<HLVDocument*> m_documents;
};

struct DocumentEnvironment {
  DocumentController* documentController = nullptr;
  AppDelegateRole* appDelegate = nullptr;
  PlatformServices* platform = nullptr;
};
