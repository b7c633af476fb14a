#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Names of the chunks that ND2 readers and writers keep in a container.
// Parameters are decimal sequence indexes and custom-data names in UTF-8.
namespace kv::detail {

inline constexpr char kImageAttributesChunk[] = "ImageAttributes!";
inline constexpr char kImageAttributesLiteChunk[] = "ImageAttributesLV!";
inline constexpr char kImageMetadataChunk[] = "ImageMetadata!";
inline constexpr char kImageMetadataLiteChunk[] = "ImageMetadataLV!";
inline constexpr char kImageTextInfoChunk[] = "ImageTextInfo!";
inline constexpr char kImageTextInfoLiteChunk[] = "ImageTextInfoLV!";
inline constexpr char kImageEventsChunk[] = "ImageEvents!";
inline constexpr char kImageEventsLiteChunk[] = "ImageEventsLV!";
inline constexpr char kImageBinaryChunk[] = "ImageBinary!";

// Custom data the ND2 layer keeps itself.
inline constexpr wchar_t kAcqTimesCacheName[] = L"AcqTimesCache";  // bytes
inline constexpr wchar_t kAcqTimeName[] = L"AcqTimeV1_0";          // variant
inline constexpr wchar_t kThumbnailName[] = L"Thumbnail_V1_0";     // bytes, read only

// "ImageDataSeq|%i!": the plane of a sequence.
std::string ImageDataSeqChunkName(uint32_t seq);
// "ImageMetadataSeq|%i!", or "ImageMetadataSeqLV|%i!" for the lite form.
std::string ImageMetadataSeqChunkName(uint32_t seq, bool lite);
// "ImageCalibration|%i!".
std::string ImageCalibrationChunkName(uint32_t seq);

// The sequence index of a name "ImageDataSeq|<decimal>!"; false for any
// other name or an index beyond 32 bits.
bool ParseImageDataSeqChunkName(std::string_view name, uint32_t* seq);
// The same for "ImageMetadataSeq|<decimal>!" or, lite, "ImageMetadataSeqLV|".
bool ParseImageMetadataSeqChunkName(std::string_view name, bool lite, uint32_t* seq);

// The four families of custom data: bytes or a variant tree, for the whole
// file or for one sequence.
enum class KvCustomDataFamily {
  Bytes,       // "CustomData|%ls!"
  BytesSeq,    // "CustomDataSeq|%ls|%i!"
  Variant,     // "CustomDataVar|%ls!"
  VariantSeq,  // "CustomDataVarSeq|%ls|%i!"
};

// The chunk name of a custom-data item (seq is used by the sequence
// families). -4 for a null or empty name, a name holding '!' (it would end
// the chunk name), or one with a character that has no UTF-8 form. Writing
// also refuses '|', the separator of a chunk name's parts, and a chunk name
// the container would not write (longer than a map entry holds).
int CustomDataChunkName(KvCustomDataFamily family, const wchar_t* name, uint32_t seq, bool writing,
                        std::string* out);
// Whether custom data given as bytes for the whole file can be written under
// name, and so found again by it.
bool IsWritableCustomDataName(const wchar_t* name);

}  // namespace kv::detail
