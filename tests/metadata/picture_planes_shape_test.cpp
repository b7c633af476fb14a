/*
 * Checks the operations that reshape a picture-plane list: SetCompCount, SetMono, SetBrightfield,
 * Append and AppendSelected. Each test calls one of them and then compares the list's plane,
 * component and sample-setting counts with the per-plane descriptions, colours and sample indices.
 * Monos builds a list of one-component planes whose list-level component count matches. Members
 * and All build component selection masks for AppendSelected.
 */
#include <gtest/gtest.h>

#include "base/result_codes.h"
#include "lut/range_mask.h"
#include "metadata/picture_planes.h"

namespace {

// Create leaves the list-level component count to the caller, so it is set here to one per plane.
SKvPicturePlanes Monos(uint32_t count, uint32_t samples = 1) {
  SKvPicturePlanes list;
  EXPECT_EQ(list.Create(count, samples), KV_OK);
  list.uiCompCount = count;
  return list;
}

CKvRangeMask Members(uint32_t size, std::initializer_list<uint32_t> members) {
  CKvRangeMask mask;
  mask.SetSize(size);
  for (uint32_t m : members) mask.Set(m, true);
  return mask;
}

CKvRangeMask All(uint32_t size) {
  CKvRangeMask mask;
  mask.SetSize(size);
  mask.SetAll();
  return mask;
}

}  // namespace

TEST(PicturePlanesShape, SetCompCountShapesTheList) {
  SKvPicturePlanes list;
  list.sDescription = L"kept";
  // Three components on an empty list become one three-component plane with one sample setting;
  // asking for three again keeps that plane, colour included.
  EXPECT_EQ(list.SetCompCount(3), 2u);
  EXPECT_EQ(list.uiCount, 1u);
  EXPECT_EQ(list.sPlane[0].uiCompCount, 3u);
  EXPECT_EQ(list.uiSampleCount, 1u);
  list.sPlane[0].uiColor = 0x123;
  EXPECT_EQ(list.SetCompCount(3), 2u);
  EXPECT_EQ(list.sPlane[0].uiColor, 0x123u);  // unchanged
  // Four components instead give four one-component planes, and one component gives a single
  // plane.
  EXPECT_EQ(list.SetCompCount(4), 4u);
  EXPECT_EQ(list.uiCount, 4u);
  EXPECT_EQ(list.uiCompCount, 4u);
  EXPECT_EQ(list.sPlane[3].uiCompCount, 1u);
  EXPECT_EQ(list.SetCompCount(1), 1u);
  EXPECT_EQ(list.uiCount, 1u);
  // Zero components removes every plane but keeps the one sample setting and the list's
  // description.
  EXPECT_EQ(list.SetCompCount(0), 4u);
  EXPECT_EQ(list.uiCount, 0u);
  EXPECT_EQ(list.uiSampleCount, 1u);
  EXPECT_EQ(list.sDescription, L"kept");

  SKvPicturePlanes two = Monos(2);
  two.sPlane[0].uiColor = 5;
  // Two components on a list that already holds two one-component planes leaves them in place, so
  // the colour set just above survives.
  EXPECT_EQ(two.SetCompCount(2), 4u);
  EXPECT_EQ(two.sPlane[0].uiColor, 5u);
}

TEST(PicturePlanesShape, MonoAndBrightfield) {
  SKvPicturePlanes list = Monos(3);
  list.eRepresentation = 2;
  list.SetMono();
  EXPECT_EQ(list.uiCount, 1u);
  EXPECT_EQ(list.uiCompCount, 1u);
  EXPECT_EQ(list.sPlane[0].sDescription, L"Mono");
  EXPECT_EQ(list.sPlane[0].uiColor, 0xFFFFFFu);
  // SetMono also resets the representation that was set to 2 before the call.
  EXPECT_EQ(list.eRepresentation, 0);
  list.SetBrightfield();
  EXPECT_EQ(list.uiCount, 1u);
  EXPECT_EQ(list.uiCompCount, 3u);
  EXPECT_EQ(list.sPlane[0].uiCompCount, 3u);
  EXPECT_EQ(list.sPlane[0].uiModalityMask, 2u);
  EXPECT_EQ(list.sPlane[0].sDescription, L"Brightfield");
  // Both shapes end with exactly one sample setting.
  EXPECT_EQ(list.uiSampleCount, 1u);
}

TEST(PicturePlanesShape, AppendWholeLists) {
  SKvPicturePlanes list = Monos(1);
  SKvPicturePlanes other = Monos(1);
  other.sPlane[0].uiColor = 0xFF;
  // Append concatenates planes, components and sample settings: each list brings one of each,
  // giving two, and the appended plane's sample index moves from 0 to 1.
  list.Append(other);
  EXPECT_EQ(list.uiCount, 2u);
  EXPECT_EQ(list.uiCompCount, 2u);
  EXPECT_EQ(list.uiSampleCount, 2u);
  EXPECT_EQ(list.sPlane[0].sDescription, L"Mono");
  EXPECT_EQ(list.sPlane[1].sDescription, L"Mono");
  EXPECT_EQ(list.sPlane[1].uiColor, 0xFFu);
  EXPECT_EQ(list.sPlane[1].uiSampleIndex, 1u);  // behind the own sample settings
}

TEST(PicturePlanesShape, AppendSelectedWholePlanesAndSplitColourPlanes) {
  SKvPicturePlanes src = Monos(2);
  src.sPlane[0].uiColor = 0xFF;
  src.sPlane[1].uiColor = 0xFF00;
  src.sPlane[0].sDescription = L"a";
  src.sPlane[1].sDescription = L"b";
  SKvPicturePlanes list;
  // Selecting every component of one-component planes copies the planes whole, keeping their
  // colours and descriptions; the return value is the new component count.
  EXPECT_EQ(list.AppendSelected(src, All(2)), 2u);
  EXPECT_EQ(list.sPlane[0].uiColor, 0xFFu);
  EXPECT_EQ(list.sPlane[1].sDescription, L"b");
  EXPECT_EQ(list.uiCompCount, 2u);

  SKvPicturePlanes rgb;
  rgb.SetBrightfield();
  SKvPicturePlanes split = Monos(1);
  split.sPlane[0].sDescription = L"own";
  // Selecting components 0 and 2 of the single RGB plane splits them into one-component planes
  // named "Blue" (0xFF0000) and "Red" (0xFF), giving 1 own plus 2 split components.
  EXPECT_EQ(split.AppendSelected(rgb, Members(3, {0, 2})), 3u);
  EXPECT_EQ(split.uiCompCount, 3u);
  EXPECT_EQ(split.sPlane[1].sDescription, L"Blue");
  EXPECT_EQ(split.sPlane[1].uiColor, 0xFF0000u);
  EXPECT_EQ(split.sPlane[1].uiCompCount, 1u);
  EXPECT_EQ(split.sPlane[2].sDescription, L"Red");
  EXPECT_EQ(split.sPlane[2].uiColor, 0xFFu);
  EXPECT_EQ(split.sPlane[2].uiModalityMask, 2u);  // the rest copied from the colour plane

  // Nothing selected: nothing changes.
  EXPECT_EQ(split.AppendSelected(rgb, Members(3, {})), 3u);
  EXPECT_EQ(split.uiCompCount, 3u);
}

TEST(PicturePlanesShape, AppendSelectedNamesMonoAndAssignsSampleSlots) {
  SKvPicturePlanes list = Monos(1);
  SKvPicturePlanes mono = Monos(1);
  // After appending a lone unnamed plane, both the existing plane and the appended one are
  // described as "Mono".
  EXPECT_EQ(list.AppendSelected(mono, All(1)), 2u);
  EXPECT_EQ(list.sPlane[0].sDescription, L"Mono");
  EXPECT_EQ(list.sPlane[1].sDescription, L"Mono");

  // Two source planes sharing sample index 0 get one new slot.
  SKvPicturePlanes target = Monos(1);
  target.sPlane[0].sDescription = L"x";
  SKvPicturePlanes src = Monos(2);
  EXPECT_EQ(target.AppendSelected(src, All(2)), 3u);
  // Source sample index 0 maps to the target's new slot 1, so the sample count grows from 1 to 2
  // and both appended planes point at that slot.
  EXPECT_EQ(target.uiSampleCount, 2u);
  EXPECT_EQ(target.sPlane[1].uiSampleIndex, 1u);
  EXPECT_EQ(target.sPlane[2].uiSampleIndex, 1u);

  // A sample index past the source's sample settings is kept as copied.
  SKvPicturePlanes odd = Monos(1);
  odd.sPlane[0].uiSampleIndex = 9;
  EXPECT_EQ(target.AppendSelected(odd, All(1)), 4u);
  EXPECT_EQ(target.sPlane[3].uiSampleIndex, 9u);
  // No slot is added for the out-of-range index, so the sample count stays 2.
  EXPECT_EQ(target.uiSampleCount, 2u);
}

TEST(PicturePlanesShape, AppendSelectedSurvivesDamagedComponentCounts) {
  // A plane claiming billions of components is neither looped over nor
  // appended whole; the selection stays within the mask.
  SKvPicturePlanes src = Monos(2);
  src.sPlane[0].uiCompCount = 0xFFFFFFF0;
  src.uiCompCount = 0xFFFFFFF1;
  SKvPicturePlanes list;
  EXPECT_EQ(list.AppendSelected(src, All(4)), 3u);  // components 0, 1, 2 of the huge plane, split
  EXPECT_EQ(list.uiCompCount, 3u);
  // The first split component is named "Blue", like component 0 of the RGB plane above.
  EXPECT_EQ(list.sPlane[0].sDescription, L"Blue");
}
