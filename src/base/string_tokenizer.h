#pragma once

#include <cstdint>

#include "base/kv_string.h"

// Splits a wide text at every delimiter character; adjacent delimiters give
// empty tokens.
class CKvStringTokenizer {
 public:
  CKvStringTokenizer(const wchar_t* text, const wchar_t* delimiters);

  int GetPosition() const { return m_iPosition; }
  bool HasMoreTokens() const { return m_iPosition < m_sText.GetLength(); }
  // The token at the position; the position moves past its delimiter.
  CKvStringW NextToken();
  // The n-th token from the start (from 0), whatever the position; empty when
  // there are fewer tokens or n is negative.
  CKvStringW GetToken(int n) const;
  // 0 for an empty text, else the delimiter characters + 1.
  int CountTokens() const;

 private:
  CKvStringW m_sText;
  CKvStringW m_sDelimiters;
  int32_t m_iPosition = 0;
};
