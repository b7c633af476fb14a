#pragma once

// Conversions between the SDK's fixed-layout records (kv_file_sdk.h) and the
// library's own records. Pure functions over their arguments: no lock, no
// state. Texts taken from an SDK record are read only within their field;
// texts written into one are cut to the field and terminated.

#include <cstdint>

#include "sdk/kv_file_sdk.h"

class CKvStringW;
class SKvPicturePlaneDesc;
struct SKvExperiment;
struct SKvImageAttributes;
struct SKvImageTextInfo;
struct SKvPicBuf;
struct SKvPictureMetadata;

// Attributes. The compression parameter travels in percent, rounded and held
// within 0 .. 2^32 - 1 (a NaN gives 0).
int AttributesToDesc(SKvAttributesDesc* out, const SKvImageAttributes* in);
// Pixel type 1, no tiles. -4 (out unchanged) for a compression kind other
// than 0, 1 or 2.
int DescToAttributes(SKvImageAttributes* out, const SKvAttributesDesc* in);

int TextInfoToDesc(SKvTextInfoDesc* out, const SKvImageTextInfo* in);
int DescToTextInfo(SKvImageTextInfo* out, const SKvTextInfoDesc* in);

// The loops along the first branch (spectral levels left out), at most
// KV_SDK_MAX_LOOPS of them; -8 when the tree had more (the first ones given).
int ExperimentToDesc(const SKvExperiment* root, SKvExperimentDesc* out);
// One level described in a new record that the caller deletes.
SKvLoopDesc* LevelToLoopDesc(const SKvExperiment* level);
// Sets *level (created when null) up as the loop. 0; -3 when it cannot be
// created or set up; -4 for a loop kind other than time, XY or Z, or an XY
// loop of more than KV_SDK_MAX_XY_POSITIONS items.
int LoopDescToLevel(const SKvLoopDesc* loop, SKvExperiment** level);
// The frames the loops count, a loop of 0 items counting as one, as a file
// created with them and closed counts them; false past 2^32 - 1.
bool DeclaredFrameCount(const SKvExperimentDesc& desc, uint32_t* frames);
// Builds one level per loop, loop 0 the root. -4 for more than
// KV_SDK_MAX_LOOPS loops or more than 2^32 - 1 frames in all; on failure
// *root is deleted and null.
int DescToExperiment(const SKvExperimentDesc* desc, SKvExperiment** root);

// The text of a field of `capacity` characters, up to its first 0 or its end.
CKvStringW TextFromField(const wchar_t* field, uint32_t capacity);

// Picture metadata in both description forms, channels below both the plane
// count and KV_SDK_MAX_CHANNELS.
int MetadataToDescEx(const SKvPictureMetadata* md, SKvMetadataDescEx* out);
int PlaneToChannelDescEx(SKvChannelDescEx* out, const SKvPicturePlaneDesc* plane);
// -3 when the planes cannot be created.
int DescExToMetadata(const SKvMetadataDescEx* desc, SKvPictureMetadata* md);
int ChannelDescExToPlane(SKvPicturePlaneDesc* plane, const SKvChannelDescEx* ch);
int MetadataToDesc(const SKvPictureMetadata* md, SKvMetadataDesc* out);
int PlaneToChannelDesc(SKvChannelDesc* out, const SKvPicturePlaneDesc* plane);
int DescToMetadata(const SKvMetadataDesc* desc, SKvPictureMetadata* md);
int ChannelDescToPlane(SKvPicturePlaneDesc* plane, const SKvChannelDesc* ch);

// A picture record seen as a picture buffer (the same block, not owned).
SKvPicBuf PicBufFromPictureDesc(const SKvPictureDesc& picture);

// text (null: empty) into a field of capacity characters, cut and terminated.
void TextToField(const wchar_t* text, wchar_t* field, uint32_t capacity);

// Row bytes of a picture, rows aligned to 4 bytes; 0 for a depth above 64
// bits or a row that has no 32-bit size.
uint32_t PictureRowBytes(uint32_t width, uint32_t bits, uint32_t components);
