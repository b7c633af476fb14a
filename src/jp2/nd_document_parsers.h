#pragma once

#include <cstdint>
#include <string_view>

#include "jp2/nd_document_records.h"

class CKvByteArray;
class CKvVariant;

// Readers of the metadata documents that the JP2 writer needs when it takes
// back the documents of an existing file: the variant of a frame's picture
// metadata, a frame's calibration, the whole-file calibration and the
// advanced attributes.

// The variant inside <MetadataSeq ...>...</MetadataSeq> into out; 0, or -9
// without a serializer. A document whose framing is not found gives an
// empty variant.
int ParseMetadataSeqDocument(const CKvByteArray& document, CKvVariant* out);
// The calibration of a CalibrationSeq document into record (state parsed);
// 0, or -9 without a serializer. Missing members give 0.0, false and "".
int ParseCalibrationSeqDocument(const CKvByteArray& document, SKvJP2CalibrationRecord* record);
// The values of a Calibration document (length bytes of UTF-8) into record:
// the calibration as its absolute value, valid when it is not negative, the
// aspect as the ratio of the two values' absolute values (1.0 for a
// calibration of 0); state parsed. 0, or -1 for malformed XML (the record's
// state and sign then stay).
int ParseCalibrationDocument(const char* text, uint32_t length, SKvJP2CalibrationRecord* record);
// "SignificantBits" and "VirtualComponents" of an AdvancedImageAttributes
// document; each present value goes to its pointer. 0, or -9 when the
// document does not parse.
int ParseAdvancedAttributesDocument(const char* text, uint32_t length, uint32_t* significantBits,
                                    uint32_t* virtualComponents);

// The pieces the document readers share: the document's bytes as text, the
// text between a root start tag and its closing tag (empty when the framing
// is not found), the process's XML serializer (null when there is none) and
// UTF-8 variant text deserialized into out (the serializer's result).
class IKvSerializer;
namespace nd_document_parsers {
std::string_view TextOf(const CKvByteArray& document);
std::string_view InnerText(std::string_view text, std::string_view root, std::string_view close);
IKvSerializer* Serializer();
int DeserializeUtf8(IKvSerializer* serializer, std::string_view text, CKvVariant* out);
}  // namespace nd_document_parsers
