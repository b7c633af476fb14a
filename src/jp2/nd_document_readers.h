#pragma once

#include <cstdint>

class CKvByteArray;
class CKvStringW;
class CKvVariant;
struct SKvImageTextInfo;

// Readers of the metadata documents that only the JP2 reader parses: the
// variant trees of the experiment, the older level list and the events, the
// fourteen texts of the text info and a custom-data variant. Each takes the
// document as its record holds it (UTF-8 text, generated-XML comment first).
// A framing that is not found gives an empty text to the serializer.

// The events into out (type change enabled for the call); 0, -9 without a
// serializer.
int ParseEventsDocument(const CKvByteArray& document, CKvVariant* out);
// The experiment with its unknown data: the serializer's result, -9 without
// one.
int ParseMetadataV12Document(const CKvByteArray& document, CKvVariant* out);
// The experiment alone, wrapped as a member "vMetadata" of out, as a
// Metadata_V1.2 document carries it; the serializer's result, -9 without one.
int ParseMetadataV11Document(const CKvByteArray& document, CKvVariant* out);
// The experiment levels along the first branch; 0, -9 without a serializer.
int ParseMetadataDocument(const CKvByteArray& document, CKvVariant* out);
// A custom-data variant document (the variant text alone); 0, -9 without a
// serializer.
int ParseCustomDataVarDocument(const CKvByteArray& document, CKvVariant* out);
// The fourteen texts, each field emptied first; 0, or -9 for malformed XML,
// another root, a _DOCTYPE other than "TextInfoDocument" or a _VERSION
// other than 1.0 (the texts read before the fault stay).
int ParseTextInfoDocument(const CKvByteArray& document, SKvImageTextInfo* info);
// "%20" to a space, "%0D%0A" to CR LF, "%B5" to the micro sign (any letter
// case), then every bare LF to CR LF.
void UnescapeTextInfoText(CKvStringW& text);
