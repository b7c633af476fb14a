#pragma once

// The planes (channels) of a picture. A plane has one or more components; the
// components are numbered across the planes in order, and a three-component
// (colour) plane holds blue, green and red in this order.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/picture_plane_desc.h"

class CKvLiteVariantR;
class CKvLiteVariantW;
class CKvRangeMask;
class CKvVariant;
struct SKvLutParam;

// Per-sample acquisition settings that planes point to by uiSampleIndex; they
// carry no data in this library.
struct SKvSampleSetting {};

// Entries of the spectral colour table GetCompColors takes from a LUT.
constexpr uint32_t KV_SPECTRAL_COLOR_TABLE_SIZE = 192;

// The list owns both arrays: they are released by Clear, by Create and by the
// destructor, and copies are deep. uiCompCount is the sum of the planes'
// uiCompCount; the readers keep it so.
struct SKvPicturePlanes {
  SKvPicturePlanes();
  SKvPicturePlanes(const SKvPicturePlanes& other);
  // Deep copy (see Copy); on failure this list is left as it was.
  SKvPicturePlanes& operator=(const SKvPicturePlanes& other);
  ~SKvPicturePlanes();

  // No planes and no sample settings, counts 0; description and
  // representation stay.
  void Clear();
  // Replaces the arrays by planeCount constructed planes and sampleCount
  // sample settings (null for a count of 0) and sets uiCount and
  // uiSampleCount; uiCompCount, the description and the representation stay.
  // 0, or -3 with the list left without planes when out of memory.
  int Create(uint32_t planeCount, uint32_t sampleCount);
  // This list becomes a deep copy of src: counts, planes, sample settings,
  // description and representation (a list without planes or sample
  // settings copies as one). 0, or -3 with this list unchanged.
  int Copy(const SKvPicturePlanes& src);

  // The sample setting of a plane; null when plane >= uiCount or its
  // uiSampleIndex >= uiSampleCount.
  SKvSampleSetting* GetSampleSetting(uint32_t plane) const;
  // Sample settings carry no names: always empty.
  CKvStringW GetCameraName(uint32_t plane) const;
  CKvStringW GetOpticalConfigName(uint32_t plane) const;
  bool IsRepresentation2() const { return eRepresentation == 2; }
  // Spectral planes throughout (bit 21 or 24, or one-component brightfield
  // among them) with at least one bit 21; never for representation 2.
  bool IsSpectral() const;
  // The planes that are not brightfield, only those in visiblePlanes when it
  // is given; a single three-component plane counts 3.
  uint32_t GetVisibleCompCount(const CKvRangeMask* visiblePlanes) const;
  // One display colour per component at the component's index, for the
  // components below capacity (out holds capacity entries); visible null
  // means every component. 0, -9 for a null out.
  int GetCompColors(uint32_t* out, uint32_t capacity, const CKvRangeMask* visible, bool keepColours,
                    SKvLutParam* lut) const;

  // Standard sets. The kind: 1 one monochrome plane, 2 one colour plane, 4
  // anything else.
  uint32_t SetCompCount(uint32_t componentCount);
  void SetMono();
  void SetBrightfield();
  // Appends all of other's planes and sample settings.
  void Append(const SKvPicturePlanes& other);
  // Appends the planes or single components of src selected by components
  // (indices of src's components); a partly selected colour plane is split
  // into "Blue", "Green" and "Red" planes. The number of planes afterwards.
  uint32_t AppendSelected(const SKvPicturePlanes& src, const CKvRangeMask& components);

  uint32_t uiCount;
  uint32_t uiCompCount;
  SKvPicturePlaneDesc* sPlane;  // uiCount planes, owned
  uint32_t uiSampleCount;
  SKvSampleSetting* sSampleSetting;  // uiSampleCount entries, owned
  CKvStringW sDescription;
  int32_t eRepresentation;  // 2: never spectral, no derived colours

 private:
  void ReleaseArrays();
};

// Variant forms: the list "RKvPicturePlanes"; a plane "RKvPicturePlaneDescV1_2"
// (current) or "RKvPicturePlaneDescV1_1" (older), read also from
// "RKvPicturePlaneDesc". Readers take a list that holds no planes. The
// readers give -4 for another run type; the writers 0, or -4 when the record
// templates are not registered (InitLibraryAndRecordTemplates). A list that
// claims more than maxPlanes planes is read without planes, as one whose count
// disagrees with the planes stored, and none of them is allocated.
int KV_PicturePlanesFromVariant(SKvPicturePlanes* out, const CKvVariant* in,
                                uint32_t maxPlanes = UINT32_MAX);
int KV_VariantFromPicturePlanes(CKvVariant* out, const SKvPicturePlanes* in);
int KV_PicturePlaneDescFromVariant(SKvPicturePlaneDesc* out, const CKvVariant* in);
// -9 when plane >= uiCount.
int KV_VariantFromPicturePlaneDescV1_1(CKvVariant* out, const SKvPicturePlanes* list,
                                       uint32_t plane);
int KV_VariantFromPicturePlaneDesc(CKvVariant* out, const SKvPicturePlaneDesc* in);

// Lite forms, written into and read from the current level: the list items,
// with the planes in the levels "sPlaneNew" (current form) and "sPlane"
// (older form).
int KV_PicturePlanesFromLiteVariant(SKvPicturePlanes* out, CKvLiteVariantR* in,
                                    uint32_t maxPlanes = UINT32_MAX);
int KV_LiteVariantFromPicturePlanes(CKvLiteVariantW* out, const SKvPicturePlanes* in);
int KV_PicturePlaneDescFromLiteVariant(SKvPicturePlaneDesc* out, CKvLiteVariantR* in);
// -9 when plane >= uiCount; else the result of the last probe or filter-path
// writer.
int KV_LiteVariantFromPicturePlaneDescV1_1(CKvLiteVariantW* out, const SKvPicturePlanes* list,
                                           uint32_t plane);
int KV_LiteVariantFromPicturePlaneDesc(CKvLiteVariantW* out, const SKvPicturePlaneDesc* in);
