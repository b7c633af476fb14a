#pragma once

// Spectral documents for the auto-contrast tests, and the levels their
// auto-contrast must reach, computed here from the planes the fixture
// writer stores (support/nd2_fixture.h), apart from the library's kernels.

#include <cstdint>
#include <vector>

#include "support/document_files.h"

namespace kvtest {

// A 12 x 9 time-lapse of 3 points whose first `spectral` channels are
// spectral, each in its own colour, and whose further `transmitted` channels
// are brightfield (shown by contrast, not mixed).
DocFileDesc SpectralDesc(uint8_t bits, uint8_t bitsInMemory, uint32_t spectral,
                         uint32_t transmitted);
// The colours SpectralDesc gives its channels (0x00BBGGRR).
std::vector<uint32_t> SpectralColours(uint32_t channels);

// The gain that brings the brightest colour of the mix of the selected
// components of plane seq (integer samples) to 255: each sample a fraction
// of the significant full scale times its colour's byte, summed and divided
// by the number selected; 50 when the mix stays 0. file: the attributes the
// file was written with.
double IntegerMixGain(const SKvImageAttributes& file, uint32_t seq,
                      const std::vector<uint32_t>& colours, const std::vector<uint32_t>& selected);

// The same for float samples, whose mix is measured over the plane's range
// (largest sample - min(0, smallest)) and clipped at one pixel from either
// end of its 256-bin colour histograms (a plane of fewer than 2000 pixels):
// the gain is 255 over the largest high level, the offset the largest low
// level.
struct FloatMixLevels {
  double gain;
  double offset;
};
FloatMixLevels FloatMixGainOffset(const SKvImageAttributes& file, uint32_t seq,
                                  const std::vector<uint32_t>& colours,
                                  const std::vector<uint32_t>& selected);

// The window a 0.05 % cut gives a transmitted component of plane seq (a
// plane of fewer than 2000 pixels: its smallest and largest samples), as
// fractions of full scale; a minimum above 0.875 of the maximum is taken
// down to 0.875 of itself.
struct Window {
  double min;
  double max;
};
Window TransmittedWindow(const SKvImageAttributes& file, uint32_t seq, uint32_t comp);

}  // namespace kvtest
