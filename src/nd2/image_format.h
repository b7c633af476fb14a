#pragma once

#include <cstdint>

#include "nd2/class_factory.h"

class CKvStringA;
class CKvStringW;
class IKvInputImageFile;
class IKvOutputImageFile;
struct SKvImageAttributes;

// An image format: one kind of image file, with its identifier, name and
// file-name extensions, the pixel layouts it stores, and the way to create a
// writer or open a reader. Format objects are class objects of the object
// model: queries answer the object itself and reference counts do nothing;
// a registered format lives until the process ends.
class IKvImageFormat : public CKvClass {
 public:
  using CKvClass::CKvClass;
  ~IKvImageFormat() override = default;

  // The narrow identifier under which the manager registers the format.
  virtual int GetFormatID(CKvStringA* out) = 0;
  virtual int GetFormatName(CKvStringW* out) = 0;
  // Extensions with their leading '.', separated by ';'.
  virtual int GetFileExtensions(CKvStringW* out) = 0;
  // 0 when supported, else -1506.
  virtual int IsPixelTypeSupported(int32_t pixelType) = 0;
  virtual int IsImageFormatSupported(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                                     uint32_t components) = 0;
  // Moves the values to the nearest layout the format stores; 0.
  virtual int AdjustImageFormat(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                                uint32_t* components) = 0;
  virtual int IsAttributesSupported(const SKvImageAttributes* attributes) = 0;
  virtual int AdjustAttributes(SKvImageAttributes* attributes) = 0;
  // A writer holding one reference, which the caller releases.
  virtual int CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) = 0;
  // A reader holding one reference, which the caller releases.
  virtual int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) = 0;
};
