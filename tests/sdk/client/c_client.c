/* The header compiled as C, as C programs include it: a picture allocated
 * and freed through the shared library. */

#include "kv_file_sdk.h"

int CClientAllocatesPicture(void) {
  SKvPictureDesc picture = {0};
  const uint64_t allocated = FileAllocPicture(&picture, 3, 2, 8, 3);
  const int ok = allocated == 32 && picture.uiWidthBytes == 12 && picture.pImageData != NULL;
  FileFreePicture(&picture);
  return ok && picture.pImageData == NULL && FileClose(1) == -13;
}
