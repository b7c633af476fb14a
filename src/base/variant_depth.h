#pragma once

namespace kv {

// Deepest tree, the root counting as 1, that the library writes or reads in
// either encoding of variant trees (the variant XML document and the lite
// variant). Writers refuse deeper trees and readers deeper input, so that
// whatever is stored reads back, and copying, comparing, destroying and
// writing a tree, which recurse once per level, stay within any thread's
// stack. An experiment of KV_EXP_MAX_DEPTH loops, one inside the other, nests
// about half as deep.
constexpr int kVariantMaxDepth = 256;

}  // namespace kv
