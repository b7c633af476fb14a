/*
 * Holds a JP2 header's colour specification as either an enumerated space with its colour count or
 * an ICC profile. It is read from a 'colr' box by parse or set through one of the jp2_colour init
 * calls, and save_box writes it back. The first specification wins, because parse skips later
 * boxes and init refuses to run twice. finalize only checks that some specification is present.
 */
#include "jp2/jp2_colour.h"

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

// Restricted profiles are small; a colour box beyond this size is not one.
constexpr int64_t kMaxProfileBytes = 16 << 20;

// Enumerated colour-space codes of method 1 'colr' boxes.
constexpr uint32_t kEnumSRGB = 16, kEnumSLUM = 17, kEnumSYCC = 18;
// The number earlier versions of the writer gave sYCC.
constexpr uint32_t kEnumSYCCFormer = 22;

const char kColrTooLarge[] =
    "Malformed colour specification (colr) box found in JP2 file.  The box appears to be too "
    "large.";

}  // namespace

// The colour count comes from the profile; a count of 1 is taken as a luminance profile and any
// other count as RGB.
void j2_colour::set_profile(std::vector<uint8_t>&& bytes) {
  auto profile = std::make_unique<jp2_icc_profile>();
  profile->init(std::move(bytes));
  num_colours = profile->get_num_colours();
  space = num_colours == 1 ? JP2_iccLUM_SPACE : JP2_iccRGB_SPACE;
  icc_profile = std::move(profile);
}

// The content starts with method, precedence and approximation bytes; only the method (1
// enumerated, 2 ICC profile) is used.
void j2_colour::parse(jp2_local_input_box& colr) {
  // When colour is already set by an earlier box or by init, this box is skipped whole.
  if (num_colours != 0 || icc_profile != nullptr) {
    colr.close();
    return;
  }
  jp2_require(colr.get_box_type() == j2_colour_box, "colr->get_box_type() == j2_colour_box");
  uint8_t fields[3];
  if (colr.read(fields, 3) != 3 || fields[0] == 0 || fields[0] > 2)
    jp2_error(
        "Malformed colour specification (colr) box found in JP2 file.  Insufficient or illegal "
        "fields found in box.");
  if (fields[0] == 1) {
    uint32_t enumerated = 0;
    const bool read = colr.read(enumerated);
    if (read && enumerated == kEnumSRGB) {
      space = JP2_sRGB_SPACE;
      num_colours = 3;
    } else if (read && enumerated == kEnumSLUM) {
      space = JP2_sLUM_SPACE;
      num_colours = 1;
    } else if (read && (enumerated == kEnumSYCC || enumerated == kEnumSYCCFormer)) {
      space = JP2_sYCC_SPACE;
      num_colours = 3;
    } else if (read) {
      // Other encoders name spaces of other standards, or none (OpenJPEG
      // writes 0 for components it has no colour for).
      space = JP2_UNKNOWN_SPACE;
      // An unrecognised code still yields one colour, so finalize accepts the file.
      num_colours = 1;
    } else {
      jp2_error(
          "Illegal enumerated colour space found in JP2 colour specification (colr) box.  Allowed "
          "values are 16, 17 and 18, corresponding to sRGB, sLUM and sYCC, respectively.");
    }
  } else {
    // Only bytes really present are read; a box whose length runs to the end
    // of the file is read completely, within the size of a restricted profile.
    const int64_t present = colr.get_remaining_bytes();
    // The profile is everything after the three method bytes; a box of 503 content bytes announces
    // a 500-byte profile.
    const int64_t announced = colr.rubber_length ? present : colr.contents_end - colr.pos;
    if (announced > kMaxProfileBytes) jp2_error(kColrTooLarge);
    if (present < announced)
      jp2_error("JP2 file terminated unexpectedly inside the colour specification (colr) box.");
    std::vector<uint8_t> bytes(static_cast<size_t>(announced));
    // The 16 MiB cap keeps the count within int.
    if (announced != 0 && colr.read(bytes.data(), int(announced)) != int(announced))
      jp2_error("JP2 file terminated unexpectedly inside the colour specification (colr) box.");
    set_profile(std::move(bytes));
  }
  // close fails when bytes remain, such as anything after the enumerated code.
  if (!colr.close()) jp2_error(kColrTooLarge);
}

void j2_colour::finalize() const {
  if (num_colours == 0) jp2_error("No JP2 file colour information available!");
}

// Precedence and approximation are written as 0. Method 2 is followed by the profile bytes, method
// 1 by the enumerated code.
void j2_colour::save_box(jp2_local_output_box& super) const {
  jp2_local_output_box box;
  box.open(&super, j2_colour_box);
  const uint8_t method[3] = {uint8_t(icc_profile != nullptr ? 2 : 1), 0, 0};
  box.write(method, 3);
  if (icc_profile != nullptr) {
    int32_t size = 0;
    const uint8_t* bytes = icc_profile->get_bytes(&size);
    box.write(bytes, size);
  } else if (space == JP2_sLUM_SPACE) {
    box.write(kEnumSLUM);
  } else if (space == JP2_sRGB_SPACE) {
    box.write(kEnumSRGB);
  } else if (space == JP2_sYCC_SPACE) {
    box.write(kEnumSYCC);
  }
  box.close();
}

// Shared by all init overloads: a record that already has a colour count or a profile is refused.
void jp2_colour::check_uninitialized() const {
  jp2_require(state != nullptr, "state != NULL");
  if (state->num_colours != 0 || state->icc_profile != nullptr)
    jp2_error("JP2 colour information may be initialized only once!");
}

void jp2_colour::init(int32_t space) {
  check_uninitialized();
  jp2_require(space == JP2_sLUM_SPACE || space == JP2_sRGB_SPACE || space == JP2_sYCC_SPACE,
              "(space != JP2_iccLUM_SPACE) && (space != JP2_iccRGB_SPACE)");
  state->space = space;
  state->num_colours = space == JP2_sLUM_SPACE ? 1 : 3;
}

// The bytes are copied, within the same 16 MiB bound that parsing applies.
void jp2_colour::init(const uint8_t* profile, int64_t num_bytes) {
  check_uninitialized();
  jp2_require(profile != nullptr && num_bytes >= 0 && num_bytes <= kMaxProfileBytes, "profile");
  state->set_profile(std::vector<uint8_t>(profile, profile + num_bytes));
}

void jp2_colour::init(const float matrix3x3[9], float gamma, float beta, int32_t num_points) {
  check_uninitialized();
  jp2_require(matrix3x3 != nullptr, "matrix3x3");
  state->set_profile(jp2_build_icc_profile(matrix3x3, gamma, beta, num_points));
}

// The same profile building as the matrix form, with no matrix passed.
void jp2_colour::init(float gamma, float beta, int32_t num_points) {
  check_uninitialized();
  state->set_profile(jp2_build_icc_profile(nullptr, gamma, beta, num_points));
}

int32_t jp2_colour::get_num_colours() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->num_colours;
}

int32_t jp2_colour::get_space() const {
  jp2_require(state != nullptr, "state != NULL");
  return state->space;
}

// Without a profile, returns null and reports 0 bytes when num_bytes is given.
const uint8_t* jp2_colour::get_icc_profile(int32_t* num_bytes) const {
  jp2_require(state != nullptr, "state != NULL");
  if (state->icc_profile == nullptr) {
    if (num_bytes != nullptr) *num_bytes = 0;
    return nullptr;
  }
  return state->icc_profile->get_bytes(num_bytes);
}

// Only a three-colour profile gives a matrix; otherwise false, with m untouched.
bool jp2_colour::get_icc_matrix(float m[9]) const {
  jp2_require(state != nullptr, "state != NULL");
  if (state->icc_profile == nullptr || state->num_colours != 3) return false;
  state->icc_profile->get_matrix(m);
  return true;
}

// False when no profile is held; channel and index_bits go to the profile without checks here.
bool jp2_colour::get_icc_lut(int32_t channel, float lut[], int32_t index_bits) const {
  jp2_require(state != nullptr, "state != NULL");
  if (state->icc_profile == nullptr) return false;
  state->icc_profile->get_lut(channel, lut, index_bits);
  return true;
}
