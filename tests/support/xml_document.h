#pragma once

#include <string>

class CKvVariant;

// Whole variant XML documents in UTF-8 through the serializer, as the ND2
// files store them.
namespace kvtest {

std::string ToXmlDocument(const CKvVariant& tree);
// The serializer's result; out holds the tree on success.
int FromXmlDocument(const std::string& text, CKvVariant& out);
// 0 when xmllint accepts the document, 1 when it refuses it, -1 when xmllint
// is not installed.
int Xmllint(const std::string& text);
// Plain lists nested depth levels deep (the root counting as one, depth at
// least 2), a value at the bottom.
CKvVariant NestedLists(int depth);

}  // namespace kvtest
