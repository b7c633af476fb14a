#pragma once

#include <cstdint>

class CKvByteArray;
class CKvVariant;
class IKvSerializer;

// Chunks that hold a variant tree as its UTF-8 XML document, without a
// terminating zero: version 2 metadata, calibrations, events and every
// custom-data variant. The serializer is the caller's.
namespace kv::detail {

// The document of tree into out (replacing its contents). -9 without a
// serializer; the serializer's or the byte array's error.
int EncodeXmlChunk(IKvSerializer* serializer, const CKvVariant& tree, CKvByteArray* out);
// The tree of the document held by data into out. -9 without a serializer
// or for data beyond 4 GiB; the serializer's error for a bad document.
int DecodeXmlChunk(IKvSerializer* serializer, const CKvByteArray& data, CKvVariant* out);
// The same with at most maxItems children of the document's root variant:
// the text is cut after the last child kept (found by a scan that stops
// there) before a node is built, so a root of millions of children costs no
// more than maxItems of them.
int DecodeXmlChunkLimited(IKvSerializer* serializer, const CKvByteArray& data, uint32_t maxItems,
                          CKvVariant* out);

}  // namespace kv::detail
