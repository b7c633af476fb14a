#pragma once

class IKvImageFormatManager;
class IKvInputImageFile;
struct SKvPicBuf;
struct SKvPictureMetadata;

// Opens a file through the format that claims its extension. out receives
// a reader holding one reference (null on failure). The manager's lookup
// error (-5 when no format claims the extension) or the format's answer is
// returned; a null manager prints "\nFailure!" and gives -4.
int KV_OpenInputImageFile(IKvImageFormatManager* manager, const wchar_t* path,
                          IKvInputImageFile** out);

// Plane 0 of an ND2 file (by its content, whatever its name) into picture
// (an initialised buffer, see KV_PicBufInit),
// which is given a block of the plane's layout: the file's row bytes, and the
// significant bits unless their samples are narrower than those held, when
// the bits held are used. first and second (when given) receive 0.0 and 1.0;
// metadata (when given) the picture metadata of plane 0. 0, or -9 at any
// failed step.
int KV_LoadND2FirstImage(const wchar_t* path, SKvPicBuf* picture, double* first, double* second,
                         SKvPictureMetadata* metadata);
