#pragma once

#include <cstddef>

// The comment that begins every metadata document the library writes, in
// 'xml ' boxes and in the journal alike, followed by CR LF and the root
// element. Readers recognise the program's own documents by comparing their
// first bytes with the whole comment, so its text never changes.
constexpr char kJP2GeneratedXmlComment[] =
    "<!-- XML written by the kvimage project's ND2 library -->\r\n";
constexpr size_t kJP2GeneratedXmlCommentLength = sizeof(kJP2GeneratedXmlComment) - 1;
