#pragma once

#include <cstdint>

#include "jp2/metadata_comment.h"
#include "jp2/nd_document_records.h"

class CKvStringA;
class CKvVariant;
class IKvSerializer;

// The metadata documents of JPEG 2000 based ND files. Each document is UTF-8
// text that begins with the generated-XML comment line (its CR LF included,
// jp2/metadata_comment.h), then, without white space, its root element. In a box the text fills the box exactly;
// in the journal a zero byte follows it.
//
// Every builder writes the finished text into out and returns 0: a missing
// serializer leaves the variant part empty, a text that cannot be encoded is
// written with its offending characters replaced. serializer may be null:
// the builder then takes the process's XML serializer for the call.

// Significant bits per component and, when not 0, the caller's number of
// components per frame.
int KV_JP2AdvancedAttributesDocument(CKvStringA& out, IKvSerializer* serializer,
                                     uint32_t significantBits, uint32_t virtualComponents);
// The whole-file calibration from the calibration of frame 0.
int KV_JP2CalibrationDocument(CKvStringA& out, const SKvJP2CalibrationRecord& record);
// A frame's calibration; an invalid one is written as 0.0 with aspect 1.0.
int KV_JP2CalibrationSeqDocument(CKvStringA& out, uint32_t seq,
                                 const SKvJP2CalibrationRecord& record, IKvSerializer* serializer);
// A frame's picture metadata; a null record gives an empty variant part.
int KV_JP2MetadataSeqDocument(CKvStringA& out, uint32_t seq, const SKvJP2MetadataSeqRecord* record,
                              IKvSerializer* serializer);
// The experiment with its unknown data.
int KV_JP2MetadataV12Document(CKvStringA& out, IKvSerializer* serializer,
                              const SKvJP2ExperimentRecord& record);
// The experiment levels along the first branch (the record's first variant).
int KV_JP2MetadataDocument(CKvStringA& out, IKvSerializer* serializer,
                           const SKvJP2TwoVariantRecord& record);
// The events (the record's first variant).
int KV_JP2EventsDocument(CKvStringA& out, IKvSerializer* serializer,
                         const SKvJP2TwoVariantRecord& record);
// The fourteen texts, every one written, escaped as attribute values.
int KV_JP2TextInfoDocument(CKvStringA& out, IKvSerializer* serializer,
                           const SKvJP2TextInfoRecord& record);
// The caller's report-objects text after the comment; also the box form of
// one frame's report objects.
int KV_JP2ReportObjectsDocument(CKvStringA& out, IKvSerializer* serializer,
                                const SKvJP2ReportObjectsRecord& record);
// One frame's report objects with the frame index (journal form).
int KV_JP2ReportObjectsSeqDocument(CKvStringA& out, uint32_t seq,
                                   const SKvJP2ReportObjectsRecord& record,
                                   IKvSerializer* serializer);
// Custom data given as a variant, framed by an element of its (repaired)
// name; the per-frame form puts a blank and the frame index after the name
// in the start tag, which readers cut out of the framing.
int KV_JP2CustomDataVarDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* name,
                                const CKvVariant& value);
int KV_JP2CustomDataVarSeqDocument(CKvStringA& out, IKvSerializer* serializer, const wchar_t* name,
                                   uint32_t seq, const CKvVariant& value);
