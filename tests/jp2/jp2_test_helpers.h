#pragma once

#include <string>

#include "jp2/jp2_error.h"

namespace kvtest {

// Runs f and returns the message of the CKvJP2ErrorException it throws ("" if
// none); the exception's code goes to *code.
template <typename F>
std::string Jp2ErrorOf(F f, int32_t* code = nullptr) {
  try {
    f();
  } catch (const CKvJP2ErrorException& e) {
    if (code != nullptr) *code = e.GetCode();
    return e.GetMessage();
  }
  return "";
}

}  // namespace kvtest
