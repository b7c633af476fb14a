#pragma once

// The application's current document: the one whose view window became
// main last. The application delegate, the LUT panel and the menus act on
// it. It is not owned; a document that closes while it is current clears
// it, so it never names a closed document.

#include <functional>

class HLVDocument;

class CurrentDocument {
 public:
  static HLVDocument* get();
  static void set(HLVDocument* document);
  // Called after each change of the current document, so that what depends
  // on it (the menu items and their shortcuts) follows; empty for none.
  static void setObserver(std::function<void()> observer);
};
