// The seed files of the LUT parameter fuzz targets come from our writers.
// This test writes them again and checks that the kept files match byte for
// byte; with KV_WRITE_CORPUS set it rewrites the kept files instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_param_variant.h"
#include "support/chunk_file_builder.h"
#include "support/lite_bytes.h"
#include "support/test_paths.h"

namespace {

// One kept corpus file: its name inside the target's folder and the bytes the writers produce for
// it.
struct Seed {
  const char* file;
  kvtest::Bytes bytes;
};

// Converts a CKvVariant to the lite form under a level named LutParam and returns the finished
// bytes.
kvtest::Bytes VariantDocument(const CKvVariant& v) {
  CKvLiteVariantW w;
  EXPECT_EQ(KV_LiteVariantFromVariant(w, &v, L"LutParam"), KV_OK);
  return kvtest::Finish(w);
}

// Each variant seed starts from a default SKvLutParam changed only by fill, then goes through
// KV_LutParamToVariant.
kvtest::Bytes LutParamDocument(const std::function<void(SKvLutParam&)>& fill) {
  SKvLutParam p;
  fill(p);
  CKvVariant v;
  EXPECT_EQ(KV_LutParamToVariant(v, p), KV_OK);
  return VariantDocument(v);
}

template <class P>
kvtest::Bytes ClassDocument(const P& p) {
  // Class seeds are the class's own WriteLite output.
  CKvLiteVariantW w;
  EXPECT_EQ(p.WriteLite(w), KV_OK);
  return kvtest::Finish(w);
}

std::vector<Seed> VariantSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"three_components.lv", LutParamDocument([](SKvLutParam& p) {
                     p.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 2;
                     p.uiGradient = 3;
                     p.sCompLutParam[1].uiMaxSrc = 30000;
                   })});
  seeds.push_back({"grouped.lv", LutParamDocument([](SKvLutParam& p) {
                     SKvLUTDataSpectral& s = p.sLutDataSpectral;
                     s.m_uiLutNonTransmittedComponentCount = 5;
                     // The group arrays are sized to 3 to match the group count set next.
                     s.ResizeGroups(3);
                     s.m_uiGroupCount = 3;
                     s.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
                     p.bColorOverExp = true;
                     p.sCompLutParam[4].uiGroup = 2;
                   })});
  SKvRatioParam ratio;
  ratio.uiNumer = 1;
  ratio.dMax = 3.0;
  CKvVariant v;
  KV_RatioParamToVariant(v, ratio);
  seeds.push_back({"ratio.lv", VariantDocument(v)});
  return seeds;
}

std::vector<Seed> LiteSeeds() {
  std::vector<Seed> seeds;
  const uint32_t table[] = {2, 1, 1};
  CKvLutParamMCH mch;
  // Create and setter results are not checked here; a failure would show up as a byte mismatch
  // with the kept file.
  mch.Create(3, 4, table, 12);
  mch.SetMax(1, 3000);
  mch.SetGradient(2);
  seeds.push_back({"mch.lv", ClassDocument(mch)});
  CKvLutParamRGB rgb;
  rgb.Create(10);
  rgb.SetGamma(1, 0.8);
  seeds.push_back({"rgb.lv", ClassDocument(rgb)});
  CKvLutParamSpectralTrueColor tc;
  tc.Create(2, 3, 4, table, 16);
  tc.SetGain(1, 2.0);
  seeds.push_back({"true_colour.lv", ClassDocument(tc)});
  CKvLutParamSpectralCustomColor cc;
  cc.Create(2, 2, 3, 4, table, 8);
  cc.SetNodeColor(0, 0xFF);
  seeds.push_back({"custom_colour.lv", ClassDocument(cc)});
  CKvLutParamSpectralGrouped gr;
  const uint32_t sizes[] = {2, 1};
  gr.Create(2, sizes, 2, 3, 4, table, 14);
  gr.SetGroupColor(1, 0xFF00);
  // The name grouped.lv is also used by a variant seed; the two live in different target folders.
  seeds.push_back({"grouped.lv", ClassDocument(gr)});
  return seeds;
}

void CheckSeeds(const char* target, const std::vector<Seed>& seeds) {
  // Files live under the source directory in fuzz/corpus/<target>; each must exist and equal the
  // bytes written now.
  const std::filesystem::path folder = kvtest::SourceDir() + "/fuzz/corpus/" + target;
  // When KV_WRITE_CORPUS is set to any value the files are rewritten first, so the comparison then
  // checks the write itself.
  const bool rewrite = std::getenv("KV_WRITE_CORPUS") != nullptr;
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.file);
    const std::string path = (folder / seed.file).string();
    if (rewrite) kvtest::WriteFileBytes(path, seed.bytes);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == seed.bytes);
  }
}

TEST(LutParamCorpus, SeedsComeFromTheWriters) {
  CheckSeeds("lut_param_variant", VariantSeeds());
  CheckSeeds("lut_param_lite", LiteSeeds());
}

}  // namespace
