// Writes a sample ND2 file with the library's own writer: a multi-channel
// 16-bit time-lapse x Z-stack, zlib-compressed (or raw), with channel names
// and colours, a pixel calibration and acquisition times. The sizes come from
// the command line; the picture shows soft spots of light that drift over
// time and sharpen towards the middle of the stack.
//
//   nd2_sample OUT.nd2 [--width W] [--height H] [--channels C] [--time T]
//                      [--z Z] [--raw] [--version 2|3]

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_chunker.h"
#include "nd2/file_io.h"
#include "nd2/image_format_nd2.h"
#include "nd2/nd2_output_file_v03.h"

namespace {

// Defaults for every size and mode; ParseOptions overwrites only the fields whose flags appear,
// and a repeated flag keeps its last value.
struct Options {
  std::string path;
  uint32_t width = 512;
  uint32_t height = 384;
  uint32_t channels = 3;
  uint32_t times = 10;
  uint32_t zSteps = 5;
  bool raw = false;
  int version = 3;
};

struct Channel {
  const wchar_t* name;
  uint32_t color;  // 0x00BBGGRR
};

constexpr Channel kChannels[] = {{L"DAPI", 0xFF0000}, {L"FITC", 0x00FF00}, {L"TRITC", 0x0000FF},
                                 {L"Cy5", 0xFF00FF},  {L"Cy7", 0x00FFFF},  {L"BF", 0xFFFFFF}};
// The count of entries in kChannels (six); it is the upper bound for --channels, so kChannels[c]
// in Write is always in range.
constexpr uint32_t kMaxChannels = sizeof kChannels / sizeof kChannels[0];
// One period drives both the time loop's period and duration and each frame's time stamp, so the
// two stay consistent.
constexpr double kPeriodMs = 1000.0;
// Used both for the Z loop's step and each frame's dZPos, so the loop and the per-frame positions
// agree.
constexpr double kZStepUm = 0.5;
constexpr double kCalibrationUm = 0.1625;

void Usage() {
  std::fprintf(stderr,
               "usage: nd2_sample OUT.nd2 [--width W] [--height H] [--channels 1-%u] [--time T]\n"
               "                  [--z Z] [--raw] [--version 2|3]\n",
               kMaxChannels);
}

// The whole text must be decimal digits: from_chars rejects an empty string, a sign, trailing
// characters and values past uint32_t, and any of these, or a value outside [low, high], returns
// false without touching *out.
bool ParseCount(const char* text, uint32_t low, uint32_t high, uint32_t* out) {
  const char* end = text + std::strlen(text);
  uint32_t value = 0;
  const auto [at, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || at != end || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  // The output path must come first and must not look like a flag.
  if (argc < 2 || argv[1][0] == '-') return false;
  options->path = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--raw") {
      options->raw = true;
      continue;
    }
    // Every flag except --raw takes the next argument as its value; a value-taking flag at the end
    // rejects the command line.
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    uint32_t version = 0;
    bool ok = false;
    // An unknown flag matches none of these tests, leaves ok false and rejects the whole command
    // line.
    if (flag == "--width") ok = ParseCount(value, 1, 16384, &options->width);
    if (flag == "--height") ok = ParseCount(value, 1, 16384, &options->height);
    if (flag == "--channels") ok = ParseCount(value, 1, kMaxChannels, &options->channels);
    if (flag == "--time") ok = ParseCount(value, 1, 100000, &options->times);
    if (flag == "--z") ok = ParseCount(value, 1, 10000, &options->zSteps);
    if (flag == "--version") {
      // Parsed into an unsigned temporary because Options::version is an int; on failure the value
      // written is discarded since false is returned next.
      ok = ParseCount(value, 2, 3, &version);
      options->version = static_cast<int>(version);
    }
    if (!ok) return false;
  }
  // Bytes in one frame, computed in 64 bits so the product cannot wrap; for example, 16384 x 16384
  // x 6 channels x 2 is about 3.2e9 and is rejected, while the default 512 x 384 x 3 x 2 is
  // 1179648.
  const uint64_t plane = uint64_t{options->width} * options->height * options->channels * 2;
  return plane <= UINT32_MAX / 2;
}

// A new file: version 3 through the ND2 format, version 2 over a container
// that carries its version text.
IKvOutputImageFile* CreateWriter(const Options& options, CKvImageFormatND2* format) {
  CKvStringW path;
  if (!KV_Utf8ToStringW(options.path.c_str(), path)) return nullptr;
  KV_DeleteFile(path.GetString(), false);
  IKvOutputImageFile* writer = nullptr;
  if (options.version == 3) {
    // Returns whatever CreateOutputFile left in writer, so nullptr if it set none.
    format->CreateOutputFile(path, &writer);
    return writer;
  }
  CKvFileChunker container;
  CKvStringA version("Ver2.0");
  if (container.OpenFile(path.GetString(), false, false, &version) != KV_OK) return nullptr;
  writer = new CKvND2OutputFile_V02(format, path, false, container);
  // Gives the caller a reference, which Write gives back with Release.
  writer->AddRef();
  return writer;
}

// Time loop over a Z stack; a loop of one item is left out.
SKvExperiment* BuildExperiment(const Options& options) {
  SKvExperiment* time = nullptr;
  SKvExperiment* stack = nullptr;
  // A single time point gets no time loop, and a failed KV_ExpCreate also leaves the loop out
  // without an error.
  if (options.times > 1 && KV_ExpCreate(&time) == KV_OK) {
    // The sixth argument is 1 only when a Z stack will be nested below this level.
    KV_ExpSetupLevel(time, KV_EXP_TIME, true, options.times, 0, options.zSteps > 1 ? 1 : 0, 0);
    time->uLoopPars.sTimeLoop.dPeriod = kPeriodMs;
    time->uLoopPars.sTimeLoop.dDuration = kPeriodMs * options.times;
  }
  if (options.zSteps > 1 && KV_ExpCreate(&stack) == KV_OK) {
    KV_ExpSetupLevel(stack, KV_EXP_ZSTACK, true, options.zSteps, 0, 0, 0);
    SKvExpZStackLoop& z = stack->uLoopPars.sZStackLoop;
    z.dZLow = 1000.0;
    z.dZStep = kZStepUm;
    // With five steps, dZHigh is 1000 + 0.5 x 4 = 1002 and dZHome 1001, the middle of the stack.
    z.dZHigh = z.dZLow + kZStepUm * (options.zSteps - 1);
    z.dZHome = (z.dZLow + z.dZHigh) / 2;
    z.bAbsolute = true;
  }
  // With no time loop the Z stack stands alone; it is nullptr when both counts are 1.
  if (time == nullptr) return stack;
  // The stack becomes the time loop's first next level; if the time loop has no slot for one, the
  // stack is deleted and only the time loop is written.
  if (stack != nullptr && time->ppNextLevelEx != nullptr) {
    time->ppNextLevelEx[0] = stack;
    stack->uiRepeatCount = 1;
  } else {
    KV_ExpDelete(stack);
  }
  return time;
}

// Soft spots of light: a fixed pattern per channel, moving with t and
// blurred away from the middle of the stack.
void DrawPlane(const Options& options, uint32_t t, uint32_t z, std::vector<uint16_t>* plane) {
  // Distance of this slice from the middle one; with five slices, z = 0 gives 2 and z = 2 gives 0,
  // and a single slice is always in focus.
  const double focus = options.zSteps > 1 ? std::fabs(double(z) - (options.zSteps - 1) / 2.0) : 0.0;
  // Example: focus 2 gives sigma 14 and a peak of about 1067; focus 0 gives sigma 6 and a peak of
  // 3200.
  const double sigma = 6.0 + 4.0 * focus;
  const double peak = 3200.0 / (1.0 + focus);
  for (uint32_t c = 0; c < options.channels; ++c) {
    // Background of 100 + 20c with a 0..16 ripple that shifts with t; samples are interleaved, at
    // index (y x width + x) x channels + c.
    for (uint32_t y = 0; y < options.height; ++y)
      for (uint32_t x = 0; x < options.width; ++x)
        (*plane)[(uint64_t{y} * options.width + x) * options.channels + c] =
            static_cast<uint16_t>(100 + c * 20 + ((x * 7 + y * 13 + t * 3) % 17));
    // Twelve spots per channel; fmod wraps each centre into the image, and the centres move 4 px
    // in x and 2.5 px in y per time point.
    for (uint32_t s = 0; s < 12; ++s) {
      const double cx = std::fmod(37.0 * (s + 1) * (c + 1) + 4.0 * t, options.width);
      const double cy = std::fmod(53.0 * (s + 2) + 23.0 * c + 2.5 * t, options.height);
      // The spot is drawn out to three sigma; pixels that fall outside the image are skipped
      // below.
      const int reach = static_cast<int>(3 * sigma);
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const int x = static_cast<int>(cx) + dx;
          const int y = static_cast<int>(cy) + dy;
          if (x < 0 || y < 0 || x >= int(options.width) || y >= int(options.height)) continue;
          uint16_t& sample = (*plane)[(uint64_t(y) * options.width + x) * options.channels + c];
          const double add = peak * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
          // Clamped at 4095, the largest value of the 12 significant bits declared in Write.
          sample = static_cast<uint16_t>(std::fmin(4095.0, sample + add));
        }
    }
  }
}

int Write(const Options& options) {
  InitLibraryAndRecordTemplates();
  CKvImageFormatND2 format;
  IKvOutputImageFile* writer = CreateWriter(options, &format);
  if (writer == nullptr) {
    std::fprintf(stderr, "nd2_sample: cannot create %s\n", options.path.c_str());
    return 1;
  }
  // Sequence numbers run with time outermost: seq = t x zSteps + z.
  const uint32_t frames = options.times * options.zSteps;
  SKvImageAttributes a{};
  a.uiWidth = options.width;
  a.uiHeight = options.height;
  a.uiComp = options.channels;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 12;
  a.ePixelType = 1;
  // Bytes per row, for example 512 x 3 x 2 = 3072 for the defaults.
  a.uiWidthBytes = options.width * options.channels * 2;
  a.uiSequenceCount = frames;
  a.eCompression = options.raw ? 2 : 0;
  a.dCompressionParam = 1.0;
  // From here each step runs only while every earlier one returned KV_OK, so rc holds the first
  // failure.
  int rc = writer->SetImageAttributes(&a);
  if (SKvExperiment* experiment = BuildExperiment(options)) {
    if (rc == KV_OK) rc = writer->SetExperiment(experiment);
    // The experiment is deleted right after it is handed over, whether or not SetExperiment ran.
    KV_ExpDelete(experiment);
  }
  SKvImageTextInfo text;
  text.sDescription = L"Sample written by nd2_sample";
  text.sOptics = L"Dry 40x/0.95";
  if (rc == KV_OK) rc = writer->SetTextInfo(&text);

  SKvPictureMetadata md;
  md.bCalibrated = true;
  md.dCalibration = kCalibrationUm;
  md.dAspect = 1.0;
  md.wsObjectiveName = L"Dry 40x/0.95";
  md.dObjectiveMag = 40.0;
  md.dObjectiveNA = 0.95;
  md.sPicturePlanes.Create(options.channels, 1);
  md.sPicturePlanes.uiCompCount = options.channels;
  for (uint32_t c = 0; c < options.channels; ++c) {
    md.sPicturePlanes.sPlane[c].uiCompCount = 1;
    md.sPicturePlanes.sPlane[c].sDescription = kChannels[c].name;
    md.sPicturePlanes.sPlane[c].uiColor = kChannels[c].color;
  }
  // One buffer is reused for every frame; DrawPlane rewrites the background of every sample first,
  // so no spot carries over.
  std::vector<uint16_t> plane(uint64_t{options.width} * options.height * options.channels);
  std::vector<uint8_t> bytes(plane.size() * 2);
  for (uint32_t t = 0; t < options.times && rc == KV_OK; ++t)
    for (uint32_t z = 0; z < options.zSteps && rc == KV_OK; ++z) {
      const uint32_t seq = t * options.zSteps + z;
      // Each slice is stamped 20 ms after the previous one within its period: t = 2, z = 3 gives
      // 2060 ms.
      md.dTimeMSec = t * kPeriodMs + z * 20.0;
      md.dZPos = 1000.0 + z * kZStepUm;
      rc = writer->SetPictureMetadata(seq, &md, 0);
      DrawPlane(options, t, z, &plane);
      // Samples are split low byte first, independent of the host's byte order.
      for (size_t i = 0; i < plane.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(plane[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(plane[i] >> 8);
      }
      if (rc == KV_OK) rc = writer->FlushData(seq, bytes.data());
    }
  // Finalize runs even after a failure, but its result is kept only when everything before
  // succeeded, so the first error is the one reported.
  const int finalized = writer->Finalize();
  if (rc == KV_OK) rc = finalized;
  writer->Release();
  if (rc != KV_OK) {
    std::fprintf(stderr, "nd2_sample: writing %s failed (%d)\n", options.path.c_str(), rc);
    return 1;
  }
  std::printf("%s: %u x %u, %u channels, %u time points x %u Z steps, version %d\n",
              options.path.c_str(), options.width, options.height, options.channels, options.times,
              options.zSteps, options.version);
  return 0;
}

}  // namespace

// Exit status is 2 for a bad command line, 1 when writing fails, and 0 on success.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  return Write(options);
}
