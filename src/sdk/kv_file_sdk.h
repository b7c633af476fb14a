#ifndef KV_FILE_SDK_H
#define KV_FILE_SDK_H

/* The file SDK: ND2 files for programs other than the viewer, through integer
 * handles and plain fixed-layout records. This header is all a client needs
 * besides the shared library kvfilesdk; it is valid C and C++.
 *
 * Conventions:
 *  - Results are 0 on success and negative codes on failure: -3 out of memory,
 *    -4 bad argument or null pointer, -8 partial copy, -9 invalid data or
 *    mismatch, -13 unknown handle or not present; other codes come unchanged
 *    from the file layer.
 *  - Wide characters are 32-bit (wchar_t). A text field of n characters holds
 *    at most n - 1 characters and a terminating 0; longer texts are cut.
 *    Texts read from the caller's records are read only within their fields.
 *  - A handle must not be used by two threads at once, nor closed while
 *    another thread uses it; different handles may be used concurrently. */

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(KV_FILE_SDK_BUILD)
#define KV_SDK_API __attribute__((visibility("default")))
#else
#define KV_SDK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the records' variable parts. */
#define KV_SDK_MAX_LOOPS 64          /* loop entries of SKvExperimentDesc */
#define KV_SDK_MAX_CHANNELS 256      /* channel entries of the metadata records */
#define KV_SDK_MAX_BINARY_LAYERS 256 /* entries of SKvBinaryLayersDesc */
#define KV_SDK_MAX_CUSTOM_DATA 32    /* entries of SKvCustomDataListDesc */
#define KV_SDK_EVENT_DESCRIPTION_CHARS 4096
#define KV_SDK_POSITION_NAME_CHARS 256 /* room FileGetPositionName writes into */
#define KV_SDK_CUSTOM_STRING_CHARS 256 /* room FileGetCustomDataString writes into */
/* Items of an XY loop FileCreateForWriting takes: a file stores each point. */
#define KV_SDK_MAX_XY_POSITIONS 65536

/* Loop kinds of SKvLoopDesc.uiType, also the entries of SKvLoopPosDesc. */
#define KV_SDK_LOOP_TIME 0
#define KV_SDK_LOOP_XY 1
#define KV_SDK_LOOP_Z 2
#define KV_SDK_LOOP_OTHER 3

typedef struct SKvAttributesDesc {
  uint32_t uiWidth;
  uint32_t uiWidthBytes;
  uint32_t uiHeight;
  uint32_t uiComp;
  uint32_t uiBpcInMemory;
  uint32_t uiBpcSignificant;
  uint32_t uiSequenceCount;
  uint32_t uiTileWidth;
  uint32_t uiTileHeight;
  uint32_t uiCompression;      /* 0 lossless (zlib), 1 lossy, 2 none */
  uint32_t uiCompressionParam; /* percent */
} SKvAttributesDesc;

/* A picture: rows of uiWidthBytes, uiSize bytes of pixel data at pImageData.
 * uiSize is the room the entries fill or read, never more. */
typedef struct SKvPictureDesc {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiBitsPerComp;
  uint32_t uiComponents;
  uint32_t uiWidthBytes;
  uint64_t uiSize;
  void* pImageData;
} SKvPictureDesc;

typedef struct SKvTextInfoDesc {
  wchar_t wsImageID[256];
  wchar_t wsType[256];
  wchar_t wsGroup[256];
  wchar_t wsSampleID[256];
  wchar_t wsAuthor[256];
  wchar_t wsDescription[4096];
  wchar_t wsCapturing[4096];
  wchar_t wsSampling[256];
  wchar_t wsLocation[256];
  wchar_t wsDate[256];
  wchar_t wsConclusion[256];
  wchar_t wsInfo1[256];
  wchar_t wsInfo2[256];
  wchar_t wsOptics[256];
} SKvTextInfoDesc;

typedef struct SKvFrameInfoDesc {
  double dTimeMSec;
  double dXPos;
  double dYPos;
  double dZPos;
} SKvFrameInfoDesc;

typedef struct SKvLoopDesc {
  uint32_t uiType;  /* KV_SDK_LOOP_... */
  uint32_t uiCount; /* items of the loop */
  double dStep;     /* period of a time loop, step of a Z stack, else 0 */
} SKvLoopDesc;

/* The loops along the first branch of the experiment, outermost first. */
typedef struct SKvExperimentDesc {
  uint32_t uiLoopCount;
  SKvLoopDesc sLoop[KV_SDK_MAX_LOOPS];
} SKvExperimentDesc;

/* One item index per loop kind (entries 0 to 3 are used). */
typedef struct SKvLoopPosDesc {
  uint32_t uiLoopPos[8];
} SKvLoopPosDesc;

typedef struct SKvChannelDescEx {
  uint32_t uiCompCount;
  uint32_t uiColor; /* 0x00BBGGRR */
  uint64_t uiModalityMask;
  wchar_t wsDescription[256];
  wchar_t wsOpticalConfig[256];
  double dExcitationPeak;
  double dExcitationLow;
  double dExcitationHigh;
  double dEmissionPeak;
  double dEmissionLow;
  double dEmissionHigh;
  double dFilterExcitationLow;
  double dFilterExcitationHigh;
  double dFilterEmissionLow;
  double dFilterEmissionHigh;
} SKvChannelDescEx;

typedef struct SKvMetadataDescEx {
  double dTimeAbsolute;
  double dAngle;
  double dTemperK;
  double dCalibration;
  double dAspect;
  wchar_t wsObjectiveName[256];
  double dObjectiveMag;
  double dObjectiveNA;
  double dRefractIndex1;
  double dRefractIndex2;
  double dReserved; /* not read or written */
  double dZoom;
  double dProjectiveMag;
  uint32_t eRepresentation;
  uint32_t uiPlaneCount;
  uint32_t uiCompCount;
  SKvChannelDescEx sChannel[KV_SDK_MAX_CHANNELS];
} SKvMetadataDescEx;

typedef struct SKvChannelDesc {
  uint32_t uiCompCount;
  uint32_t uiColor;
  wchar_t wsDescription[256];
  wchar_t wsOpticalConfig[256];
  double dEmissionWavelength; /* middle of the emission band in nm; -1.0 without filters */
} SKvChannelDesc;

typedef struct SKvMetadataDesc {
  double dTimeAbsolute;
  double dAngle;
  double dCalibration;
  double dAspect;
  wchar_t wsObjectiveName[256];
  double dObjectiveMag;
  double dObjectiveNA;
  double dRefractIndex1;
  double dRefractIndex2;
  double dReserved; /* not read or written */
  double dZoom;
  double dProjectiveMag;
  uint32_t eRepresentation;
  uint32_t uiPlaneCount;
  uint32_t uiCompCount;
  SKvChannelDesc sChannel[KV_SDK_MAX_CHANNELS];
} SKvMetadataDesc;

typedef struct SKvEventDesc {
  uint32_t uiID;
  double dTime;
  wchar_t wsMeaning[128];
  wchar_t wsDescription[KV_SDK_EVENT_DESCRIPTION_CHARS];
} SKvEventDesc;

typedef struct SKvBinaryLayerDesc {
  wchar_t wsName[256];
  wchar_t wsCompName[256];
  uint32_t uiColor;
} SKvBinaryLayerDesc;

typedef struct SKvBinaryLayersDesc {
  uint32_t uiCount;
  SKvBinaryLayerDesc sLayer[KV_SDK_MAX_BINARY_LAYERS];
} SKvBinaryLayersDesc;

/* One custom-data item. When reading, pData (when not null) receives the
 * bytes and uiSize gives its room on entry; on return uiSize is the item's
 * byte count. */
typedef struct SKvCustomDataDesc {
  wchar_t wsName[32];
  void* pData;
  uint32_t uiSize;
} SKvCustomDataDesc;

/* The records end at uiCount (byte 4612); natural alignment pads them to a
 * multiple of 8. */
typedef struct SKvCustomDataListDesc {
  SKvCustomDataDesc sItem[KV_SDK_MAX_CUSTOM_DATA];
  uint32_t uiCount;
} SKvCustomDataListDesc;

/* Opening and creating. */

/* A reading handle (1024 or above) for the file at path, or a negative code:
 * the format's or reader's failure (-5 when no format claims the name);
 * -1015 when path names no regular file (a FIFO, a device, a socket, a
 * folder, directly or through links), which is refused without waiting for
 * or reading from it. An ND2 file that a write-back is changing is read
 * once that change is done: as it was before the write-back or as it is
 * after. */
KV_SDK_API int32_t FileOpenForReading(const wchar_t* path);
/* A writing handle for a new file at path (an existing file is left alone:
 * -10), with the image attributes, and the loops and free texts to store
 * (each may be null). The picture metadata starts with the channels that
 * suit uiComp; FileSetMetadataDesc refines it. Negative codes as above;
 * -4 for loops that count more than 2^32 - 1 frames in all (a loop of 0
 * items counting as one) or an XY loop of more than
 * KV_SDK_MAX_XY_POSITIONS items. */
KV_SDK_API int32_t FileCreateForWriting(const wchar_t* path, const SKvAttributesDesc* attributes,
                                        const SKvExperimentDesc* experiment,
                                        const SKvTextInfoDesc* textInfo);
/* The closing result (a writer's Finalize); for a new file that holds no
 * frame (none written, or every one refused) -9 for an ND2 file, and for a
 * ".jp2" file -1512 when no frame reached the coder (none written, or each
 * refused on its checks: 17 to 24 bits, another size, a one-bit image,
 * samples above the significant bits) and -1500 when frames reached it and
 * none was stored (coding failed, 32-bit samples, a file put at the path
 * meanwhile); -9 for a JPEG 2000 file whose frames written are not the
 * frames its loops count (a loop of 0 items counting as one, as at the
 * creation); -13 for an unknown handle. A new file counts exactly the
 * frames written, whatever count its attributes declared. One without a frame
 * is not left at the path (an ND2 file made is removed where the path
 * still names that file; a link or a file put there since stays). A forked
 * child's copy of a writing handle answers -9 and changes no file: the
 * parent's handle goes on as if the child did not exist. A reading handle
 * of an ND2 file writes the items set on it back, all of them or, with the
 * failure returned, none (the file stays as it was); items that other
 * handles or processes wrote back meanwhile stay. The write-back waits
 * while another writer holds the file; it fails (-9) where the file at the
 * path no longer holds what the handle read when it opened it (emptied,
 * replaced, written over or linked to another file meanwhile: left as it
 * is then; a byte copy of it, or the file grown by other write-backs,
 * takes the items), where its file system holds no locks, and where the
 * file read back after the last write is not what was written (cut or
 * overwritten by a process that ignores the locks); -5 where no file is at
 * the path any more (nor at the end of a link there), -1000 where a folder
 * is there and -1015 where a FIFO, a device or a socket is, each left as it
 * is; at once (-10) where this thread holds the file as a writer of the
 * library already. */
KV_SDK_API int32_t FileClose(int32_t handle);

/* Reading. */

KV_SDK_API int32_t FileGetAttributesDesc(int32_t handle, SKvAttributesDesc* desc);
KV_SDK_API int32_t FileGetTextInfoDesc(int32_t handle, SKvTextInfoDesc* desc);
KV_SDK_API int32_t FileGetMetadataDesc(int32_t handle, SKvMetadataDesc* desc);
KV_SDK_API int32_t FileGetExperimentDesc(int32_t handle, SKvExperimentDesc* desc);
/* Frame seq in the file's row layout into the picture, whose uiSize must hold
 * a frame; the frame's time and stage position into info. */
KV_SDK_API int32_t FileGetImage(int32_t handle, uint32_t seq, SKvPictureDesc* picture,
                                SKvFrameInfoDesc* info);
KV_SDK_API int32_t FileGetScaledImage(int32_t handle, uint32_t seq, uint32_t fullWidth,
                                      uint32_t fullHeight, uint32_t winX, uint32_t winY,
                                      uint32_t winWidth, uint32_t winHeight, void* dst,
                                      uint32_t dstRowBytes, int32_t mode, SKvFrameInfoDesc* info);
/* The event *id (from 0); then *id is advanced. -13 once no event has *id. */
KV_SDK_API int32_t FileGetEventDesc(int32_t handle, int32_t* id, SKvEventDesc* out);
KV_SDK_API int32_t FileGetLargeImageDesc(int32_t handle, uint32_t* xFields, uint32_t* yFields,
                                         double* overlap);
/* name (when not null) holds KV_SDK_POSITION_NAME_CHARS characters. */
KV_SDK_API int32_t FileGetPositionName(int32_t handle, uint32_t index, wchar_t* name);
KV_SDK_API int32_t FileGetBinaryLayersDesc(int32_t handle, SKvBinaryLayersDesc* list);
/* Layer `layer` of frame seq painted with object identifiers into a
 * one-component picture of at least the frame's size. */
KV_SDK_API int32_t FileGetBinaryLayer(int32_t handle, uint32_t seq, uint32_t layer,
                                      SKvPictureDesc* picture);

/* Custom data. Entries that copy into dst without a size copy exactly the
 * byte count a call with a null dst returned. */
KV_SDK_API uint64_t FileGetCustomData(int32_t handle, const wchar_t* name, uint8_t* dst);
KV_SDK_API int64_t FileGetCustomDataNames(int32_t handle, uint8_t* dst);
KV_SDK_API int32_t FileGetCustomDataList(int32_t handle, SKvCustomDataListDesc* list);
KV_SDK_API int32_t FileGetCustomDataDouble(int32_t handle, const wchar_t* name, int32_t index,
                                           double* out);
KV_SDK_API int32_t FileGetCustomDataUInt(int32_t handle, const wchar_t* name, int32_t index,
                                         uint32_t* out);
/* out holds KV_SDK_CUSTOM_STRING_CHARS characters. */
KV_SDK_API int32_t FileGetCustomDataString(int32_t handle, const wchar_t* name, int32_t index,
                                           wchar_t* out);
/* On a writing handle the item is stored when the handle closes; on a
 * reading handle of an ND2 file it is written back into the file then. A
 * reading handle of any other file refuses it (-2): nothing could store it.
 * A name the file cannot keep as it is (an ND2 file: no '!' or '|', Unicode
 * of at most 500 UTF-8 bytes; a JPEG 2000 file: letters, digits, '_', and
 * after the first also '.' and '-', fewer than 1024 of them), and the name
 * of the SDK's own list "KesApi_CustomData", are refused (-4). An item its
 * ND2 file holds cannot be emptied from a reading handle (-2). A refused
 * call changes nothing. */
KV_SDK_API int32_t FileSetCustomData(int32_t handle, const wchar_t* name, const void* data,
                                     uint32_t size);
KV_SDK_API int32_t FileAddCustomDataList(int32_t handle, const SKvCustomDataListDesc* list);

/* Pictures. */

/* Fills the record and allocates zeroed pixel data; the bytes allocated, 0 on
 * failure. */
KV_SDK_API uint64_t FileAllocPicture(SKvPictureDesc* picture, uint32_t width, uint32_t height,
                                     uint32_t bits, uint32_t components);
KV_SDK_API void FileFreePicture(SKvPictureDesc* picture);

/* Writing. */

/* Either entry may change the frame format until the first frame is
 * written; after it, a format that describes other frames is refused (-10)
 * and changes nothing, and the same format is taken and changes nothing
 * either. The file counts the frames written, whatever count the
 * attributes give. */
KV_SDK_API int32_t FileSetImageFormat(int32_t handle, uint32_t width, uint32_t height,
                                      uint32_t bitsInMemory, uint32_t bitsSignificant);
KV_SDK_API int32_t FileSetAttributes(int32_t handle, const SKvAttributesDesc* desc);
KV_SDK_API int32_t FileSetMetadataDesc(int32_t handle, const SKvMetadataDesc* desc);
KV_SDK_API int32_t FileSetMetadata(int32_t handle, const SKvMetadataDescEx* desc);
KV_SDK_API int32_t FileSetBinaryLayers(int32_t handle, const SKvBinaryLayersDesc* layers);
/* The next frame; layers (when not null) holds one picture per binary layer,
 * each of the frame's width and height. The picture is read at its own
 * uiWidthBytes into the file's rows. A null picture is refused (-4): it
 * takes no frame's place. A picture of another width, height, component
 * count or bits (in memory) than the file's is refused (-4), as is a layer
 * of another size; one without a whole frame of its own gives
 * -9; samples of 17 to 24 bits (33 to 56), which pictures keep in 4 bytes
 * (8) and files in 3 (5 to 7), give -2. The first frame hands the writer
 * the handle's format; one it refuses fails the call. A refused call stores
 * nothing. A frame the writer refuses stays the next one: it may be written
 * again. */
KV_SDK_API int32_t FileWriteImage(int32_t handle, const SKvPictureDesc* picture,
                                  const SKvPictureDesc* layers);
KV_SDK_API int32_t FileWriteBinaryLayer(int32_t handle, uint32_t seq, uint32_t layer,
                                        const SKvPictureDesc* picture);

/* Loop positions and sequence indexes (loop 0 most significant). */
KV_SDK_API uint32_t SeqIndexFromLoopPos(const SKvExperimentDesc* desc, const uint32_t* pos);
KV_SDK_API void LoopPosFromSeqIndex(const SKvExperimentDesc* desc, uint32_t seq, uint32_t* pos);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
/* The layouts every caller relies on. */
static_assert(sizeof(wchar_t) == 4, "the SDK exchanges 32-bit wide characters");
static_assert(sizeof(SKvAttributesDesc) == 44 &&
              offsetof(SKvAttributesDesc, uiCompressionParam) == 40);
static_assert(sizeof(SKvPictureDesc) == 40 && offsetof(SKvPictureDesc, uiWidthBytes) == 16 &&
              offsetof(SKvPictureDesc, uiSize) == 24 && offsetof(SKvPictureDesc, pImageData) == 32);
static_assert(sizeof(SKvTextInfoDesc) == 45056 && offsetof(SKvTextInfoDesc, wsType) == 1024 &&
              offsetof(SKvTextInfoDesc, wsDescription) == 5120 &&
              offsetof(SKvTextInfoDesc, wsCapturing) == 21504 &&
              offsetof(SKvTextInfoDesc, wsSampling) == 37888 &&
              offsetof(SKvTextInfoDesc, wsOptics) == 44032);
static_assert(sizeof(SKvFrameInfoDesc) == 32 && offsetof(SKvFrameInfoDesc, dZPos) == 24);
static_assert(sizeof(SKvLoopDesc) == 16 && offsetof(SKvLoopDesc, dStep) == 8);
static_assert(offsetof(SKvExperimentDesc, sLoop) == 8 && sizeof(SKvExperimentDesc) == 1032);
static_assert(sizeof(SKvLoopPosDesc) == 32);
static_assert(sizeof(SKvChannelDescEx) == 2144 && offsetof(SKvChannelDescEx, uiModalityMask) == 8 &&
              offsetof(SKvChannelDescEx, wsDescription) == 16 &&
              offsetof(SKvChannelDescEx, wsOpticalConfig) == 1040 &&
              offsetof(SKvChannelDescEx, dExcitationPeak) == 2064 &&
              offsetof(SKvChannelDescEx, dFilterEmissionHigh) == 2136);
static_assert(sizeof(SKvMetadataDescEx) == 550000 &&
              offsetof(SKvMetadataDescEx, wsObjectiveName) == 40 &&
              offsetof(SKvMetadataDescEx, dObjectiveMag) == 1064 &&
              offsetof(SKvMetadataDescEx, dReserved) == 1096 &&
              offsetof(SKvMetadataDescEx, dZoom) == 1104 &&
              offsetof(SKvMetadataDescEx, eRepresentation) == 1120 &&
              offsetof(SKvMetadataDescEx, uiCompCount) == 1128 &&
              offsetof(SKvMetadataDescEx, sChannel) == 1136);
static_assert(sizeof(SKvChannelDesc) == 2064 && offsetof(SKvChannelDesc, wsDescription) == 8 &&
              offsetof(SKvChannelDesc, wsOpticalConfig) == 1032 &&
              offsetof(SKvChannelDesc, dEmissionWavelength) == 2056);
static_assert(sizeof(SKvMetadataDesc) == 529512 &&
              offsetof(SKvMetadataDesc, wsObjectiveName) == 32 &&
              offsetof(SKvMetadataDesc, dObjectiveMag) == 1056 &&
              offsetof(SKvMetadataDesc, dReserved) == 1088 &&
              offsetof(SKvMetadataDesc, dZoom) == 1096 &&
              offsetof(SKvMetadataDesc, eRepresentation) == 1112 &&
              offsetof(SKvMetadataDesc, uiCompCount) == 1120 &&
              offsetof(SKvMetadataDesc, sChannel) == 1128);
static_assert(offsetof(SKvEventDesc, dTime) == 8 && offsetof(SKvEventDesc, wsMeaning) == 16 &&
              offsetof(SKvEventDesc, wsDescription) == 528 && sizeof(SKvEventDesc) == 16912);
static_assert(sizeof(SKvBinaryLayerDesc) == 2052 &&
              offsetof(SKvBinaryLayerDesc, wsCompName) == 1024 &&
              offsetof(SKvBinaryLayerDesc, uiColor) == 2048);
static_assert(offsetof(SKvBinaryLayersDesc, sLayer) == 4 && sizeof(SKvBinaryLayersDesc) == 525316);
static_assert(sizeof(SKvCustomDataDesc) == 144 && offsetof(SKvCustomDataDesc, pData) == 128 &&
              offsetof(SKvCustomDataDesc, uiSize) == 136);
static_assert(offsetof(SKvCustomDataListDesc, uiCount) == 4608 &&
              sizeof(SKvCustomDataListDesc) == 4616);
#endif

#endif /* KV_FILE_SDK_H */
