#pragma once

// Text held in byte arrays as UTF-8 (wide strings) or as its own bytes
// (narrow strings), for chunks that store text without a terminator.

#include "base/byte_array.h"
#include "base/kv_string.h"

namespace kv::detail {

// out emptied, then the used bytes decoded as UTF-8 (malformed sequences
// left out). 0; -4 for null arguments; -9 for more than 4 GiB of bytes or
// bytes that are not valid UTF-8 (out then holds what could be decoded).
int Utf8BytesToString(CKvStringW* out, const CKvByteArray* bytes);
// The UTF-8 encoding of text stored into out from offset 0, growing in
// whole steps. 0; -4 for null arguments; -9 (out unchanged) when the text
// holds characters that are not Unicode scalar values; else the byte
// array's result.
int StringToUtf8Bytes(CKvByteArray* out, const CKvStringW* text);
// The characters of a narrow string stored the same way; the byte array's
// result (-4 for null arguments).
int NarrowToBytes(CKvByteArray* out, const CKvStringA* text);

}  // namespace kv::detail
