/*
 * Splits a wide text at any character of the delimiter set. NextToken walks the text in order and
 * keeps its place in m_iPosition. GetToken and CountTokens rescan from the start and leave the
 * position alone.
 */
#include "base/string_tokenizer.h"

#include <cwchar>

CKvStringTokenizer::CKvStringTokenizer(const wchar_t* text, const wchar_t* delimiters)
    : m_sText(text), m_sDelimiters(delimiters) {}

CKvStringW CKvStringTokenizer::NextToken() {
  const int length = m_sText.GetLength();
  if (m_iPosition >= length) return CKvStringW();
  const int start = m_iPosition;
  const int delimiter = m_sText.FindOneOf(m_sDelimiters, start);
  // The position moves one past the delimiter, or to the end when none is left. So "a," gives only
  // "a" from NextToken, with no trailing empty token.
  m_iPosition = delimiter >= 0 ? delimiter + 1 : length;
  return m_sText.Mid(start, (delimiter >= 0 ? delimiter : length) - start);
}

CKvStringW CKvStringTokenizer::GetToken(int n) const {
  if (n < 0) return CKvStringW();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const int delimiter = m_sText.FindOneOf(m_sDelimiters, start);
    if (delimiter < 0) return CKvStringW();
    start = delimiter + 1;
  }
  const int delimiter = m_sText.FindOneOf(m_sDelimiters, start);
  const int end = delimiter >= 0 ? delimiter : m_sText.GetLength();
  // An empty token between adjacent delimiters and a token past the last one both come back empty.
  return end > start ? m_sText.Mid(start, end - start) : CKvStringW();
}

int CKvStringTokenizer::CountTokens() const {
  const int length = m_sText.GetLength();
  if (length == 0) return 0;
  // One plus one per delimiter character: "a,,b" counts 3 and "a," counts 2. The test against 0
  // stops embedded zero characters from counting, since wcschr matches them as the terminator.
  int count = 1;
  for (int i = 0; i < length; ++i)
    if (std::wcschr(m_sDelimiters.GetString(), m_sText.GetAt(i)) && m_sText.GetAt(i) != 0) ++count;
  return count;
}
