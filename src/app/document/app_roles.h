#pragma once

// What the document expects of the application around it: the application
// delegate's switches and panel, the platform's alerts, file opening and
// window making, and the list of open documents. Every pointer of a
// DocumentEnvironment may be null; the document then skips what it would
// have asked (as for a document made without windows).

#include <memory>
#include <string>
#include <vector>

#include "app/document/view_roles.h"

class HLVDocument;

// The application delegate as the documents and their windows use it. The
// documents need the first two; the windows also ask for the LUT panel and
// the information dialog, which an application without them leaves as the
// defaults do (no panel, nothing happens).
class AppDelegateRole {
 public:
  virtual bool synchronizeViewEnabled() const = 0;
  virtual void updateLUTsPanel() = 0;
  // Whether the LUT panel is shown.
  virtual bool getLUTsPanelVisibility() const { return false; }
  // Shows the LUT panel when hidden, hides it when shown.
  virtual void toggleVisibilityForLUTsPanel() {}
  // The visible channels of the current document changed in a view window.
  virtual void channelChanged() {}
  // Opens the information dialog of the current document.
  virtual void ImageInformation() {}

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
  // Opens a file with the default application for its type; a folder
  // opens in the file manager.
  virtual bool openWithDefaultApplication(const std::string& path) = 0;
  // The user's home folder (UTF-8, no trailing separator).
  virtual std::string homeFolder() const = 0;
  // A new window controller of the kind for the document (not yet shown), or
  // null when the kind is not available.
  virtual std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) = 0;
};

// The application's open documents, in the order they were opened. A
// document takes itself out when it is destroyed. Documents the application
// opened are kept (owned) here until their last window closes; documents
// made elsewhere (as in tests) are only listed.
class DocumentController {
 public:
  DocumentController();
  ~DocumentController();
  DocumentController(const DocumentController&) = delete;
  DocumentController& operator=(const DocumentController&) = delete;

  const std::vector<HLVDocument*>& documents() const { return m_documents; }
  void addDocument(HLVDocument* document);
  void removeDocument(HLVDocument* document);
  // Lists and keeps the document; answers it.
  HLVDocument* keepDocument(std::unique_ptr<HLVDocument> document);
  // Closes a kept document with its windows; a document only listed is
  // taken off the list.
  void closeDocument(HLVDocument* document);
  void closeAllDocuments();
  // A window of the document has closed: its controller is dropped, and
  // the document closed when that was its last window. Nothing for a
  // document that is no longer open or a controller it does not hold.
  void windowDidClose(HLVDocument* document, BaseViewWindowControllerProtocol* controller);

 private:
  std::vector<HLVDocument*> m_documents;
  std::vector<std::unique_ptr<HLVDocument>> m_kept;
};

struct DocumentEnvironment {
  DocumentController* documentController = nullptr;
  AppDelegateRole* appDelegate = nullptr;
  PlatformServices* platform = nullptr;
};
