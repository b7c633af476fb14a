#pragma once

#include <cstdint>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/variant.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"

// The records that cache one metadata document of a JPEG 2000 based ND file
// each, in the writer and the reader alike: a state, the document text as
// UTF-8 and the values it carries.
//
// States: a reader looks a document up (absent, or its text held) and parses
// it on first use; a writer holds a text read back from an existing file
// (written back unchanged) or values a caller set (the document is built
// from them).
enum : uint32_t {
  KV_JP2_DOC_EMPTY = 0,
  KV_JP2_DOC_ABSENT = 1,
  KV_JP2_DOC_TEXT = 2,
  KV_JP2_DOC_VALUES = 3,
};

// Document texts grow in steps of this many bytes.
constexpr uint64_t kKvJP2DocumentStep = 1024;

struct SKvJP2TextInfoRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  SKvImageTextInfo info;
};

// The experiment: a list variant with the members "vMetadata" (the loop
// tree) and "vUnknownData".
struct SKvJP2ExperimentRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  CKvVariant value;
};

// The experiment levels along the first branch, and the events.
struct SKvJP2TwoVariantRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  CKvVariant data;
  CKvVariant parsed;
};

struct SKvJP2ReportObjectsRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  CKvStringW xml;
};

// The calibration of one frame; record 0 also stands for the whole file.
struct SKvJP2CalibrationRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  double dCalibration = 0.0;
  double dAspect = 0.0;
  bool bValid = false;
  CKvStringW sObjective;
};

// The picture metadata of one frame.
struct SKvJP2MetadataSeqRecord {
  SKvJP2MetadataSeqRecord() { picture.Reset(); }
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  SKvPictureMetadata picture;
  CKvVariant parsed;
};

// Custom data given as a variant, for the whole file or one frame.
struct SKvJP2CustomDataVarRecord {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  CKvStringW name;
  CKvVariant value;
};

struct SKvJP2CustomDataVarSeqItem {
  uint32_t uiState = KV_JP2_DOC_EMPTY;
  CKvByteArray document{kKvJP2DocumentStep};
  uint32_t uiSeq = 0;
  CKvVariant value;
};
