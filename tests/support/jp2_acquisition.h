#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jp2/jp2_output_file.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "support/experiment_fixture.h"

class IKvImageFormat;

namespace kvtest {

// An acquisition written through the library's JP2 writer: frames of the
// attributes (TestFrame samples), a time-lapse experiment, picture metadata
// and calibration per frame, text info, events, custom data of the four
// kinds and a binary image.
struct Jp2Acquisition {
  SKvImageAttributes attributes;
  uint32_t frames = 3;
  ExpPtr experiment;
  SKvImageTextInfo info;
  std::vector<uint8_t> binary;

  explicit Jp2Acquisition(uint32_t width = 40, uint32_t height = 30, uint32_t components = 1,
                          uint32_t bits = 12, uint32_t frameCount = 3);
  SKvPictureMetadata Picture(uint32_t frame) const;
  // Sets everything and writes the frames; 0 or the first failure.
  // Custom data per frame as a variant only where the writer is a JP2 one.
  int Write(IKvOutputImageFile& writer);
};

// The acquisition written to path by a writer of format, finalized; 0 or
// the first failure.
int WriteJp2Acquisition(IKvImageFormat& format, const std::string& path, Jp2Acquisition& acq);
// The same writer left unfinished: copies of the file and of its journal,
// taken before the writer ends, are left at copyPath and copyPath +
// ".endmeta", as a writer whose process died would leave them.
int WriteUnfinishedJp2Acquisition(IKvImageFormat& format, const std::string& path,
                                  const std::string& copyPath, Jp2Acquisition& acq);

}  // namespace kvtest
