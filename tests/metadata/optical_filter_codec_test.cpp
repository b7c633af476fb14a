/*
 * Tests the codecs that move optical filters, filter paths, fluorescent probes, spectra and
 * spectrum points between the in-memory classes and two stored forms. One form is lite documents
 * written by CKvLiteVariantW and read by CKvLiteVariantR. The other is CKvVariant records with
 * registered run types, also passed through the XML serializer. The fixture registers the
 * templates before each test, RichPath and RichProbe fill every field, and the ExpectSame
 * overloads compare field by field with exact equality. Later tests feed wrong run types,
 * inconsistent counts and damaged bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/lite_variant.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/optical_filter_lite_codec.h"
#include "metadata/optical_filter_variant_codec.h"
#include "support/lite_bytes.h"

namespace {

constexpr uint32_t ON = KV_OFSP_CUT_ON, OFF = KV_OFSP_CUT_OFF, LINE = KV_OFSP_LINE;

class OpticalFilterCodec : public ::testing::Test {
 protected:
  // Registered before each test so every variant-form test finds the optical filter run types and
  // their templates.
  void SetUp() override { kv::detail::RegisterOpticalFilterTemplates(); }
};

// Builds a spectrum from explicit points added in the given order; an empty list yields a spectrum
// with no points.
CKvOpticalFilterSpectrum Edges(std::initializer_list<SKvOFSpectrumPoint> points) {
  CKvOpticalFilterSpectrum s;
  for (const auto& p : points) s.AddPoint(p);
  return s;
}

// A 100-sample curve: wavelengths run from 480 to 480 + 2.5 × 99 = 727.5, and the values follow a
// bell curve that peaks at 97.3 at i = 40, wavelength 580.
CKvOpticalFilterSpectrum Sampled100() {
  std::vector<double> w, v;
  for (int i = 0; i < 100; ++i) {
    w.push_back(480.0 + 2.5 * i);
    v.push_back(std::exp(-std::pow((i - 40) / 12.0, 2)) * 97.3);
  }
  return CKvOpticalFilterSpectrum(w.data(), v.data(), 100);
}

// A placement-6 block with all three spectra, one sampled with 100 points,
// after an excitation filter whose user name differs from its name.
CKvOpticalFilterPath RichPath() {
  CKvOpticalFilter excitation(L"EX 470/40", 1, 2, 3, 0x00FF00,
                              Edges({{ON, 450, 0.9}, {OFF, 490, 0.9}}), {}, {});
  // A user name unlike the name and holding a non-ASCII character, so a codec that drops or swaps
  // either name, or mangles wide text, is caught.
  excitation.m_sUserName = L"Blue \u00B5 exciter";
  CKvOpticalFilter block(L"GFP block", 6, 5, 7, 0x123456, Edges({{LINE, 488, 1}}), Sampled100(),
                         Edges({{OFF, 495, 1}, {ON, 505, 0.5}}));
  CKvOpticalFilterPath path(excitation, block);
  path.m_sDescr = L"Light path";
  return path;
}

CKvFluorescentProbe RichProbe() {
  return CKvFluorescentProbe(L"EGFP", 0x00FF33, Sampled100(), Edges({{ON, 500, 1}, {OFF, 550, 1}}));
}

void ExpectSame(const CKvOpticalFilterSpectrum& a, const CKvOpticalFilterSpectrum& b) {
  ASSERT_EQ(a.GetCount(), b.GetCount());
  // bPoints is compared as well, so a reader must restore it along with the points; values are
  // compared exactly, so each form must carry the doubles without rounding.
  EXPECT_EQ(a.bPoints, b.bPoints);
  for (uint32_t i = 0; i < a.GetCount(); ++i) {
    EXPECT_EQ(a.GetPoint(i)->eType, b.GetPoint(i)->eType) << i;
    EXPECT_EQ(a.GetPoint(i)->dWavelength, b.GetPoint(i)->dWavelength) << i;
    EXPECT_EQ(a.GetPoint(i)->dTValue, b.GetPoint(i)->dTValue) << i;
  }
}

void ExpectSame(const CKvOpticalFilter& a, const CKvOpticalFilter& b, bool userName = true) {
  EXPECT_EQ(a.m_sName, b.m_sName);
  if (userName) {
    EXPECT_EQ(a.m_sUserName, b.m_sUserName);
  }
  EXPECT_EQ(a.m_ePlacement, b.m_ePlacement);
  EXPECT_EQ(a.m_eNature, b.m_eNature);
  EXPECT_EQ(a.m_eSpctType, b.m_eSpctType);
  EXPECT_EQ(a.m_uiColor, b.m_uiColor);
  ExpectSame(a.m_ExcitationSpectrum, b.m_ExcitationSpectrum);
  ExpectSame(a.m_EmissionSpectrum, b.m_EmissionSpectrum);
  ExpectSame(a.m_MirrorSpectrum, b.m_MirrorSpectrum);
}

void ExpectSame(const CKvOpticalFilterPath& a, const CKvOpticalFilterPath& b,
                bool userNames = true) {
  EXPECT_EQ(a.m_sDescr, b.m_sDescr);
  ASSERT_EQ(a.GetCount(), b.GetCount());
  for (uint32_t i = 0; i < a.GetCount(); ++i)
    ExpectSame(*a.GetFilter(i), *b.GetFilter(i), userNames);
}

void ExpectSame(const CKvFluorescentProbe& a, const CKvFluorescentProbe& b) {
  EXPECT_EQ(a.m_sName, b.m_sName);
  EXPECT_EQ(a.m_uiColor, b.m_uiColor);
  ExpectSame(a.m_ExcitationSpectrum, b.m_ExcitationSpectrum);
  ExpectSame(a.m_EmissionSpectrum, b.m_EmissionSpectrum);
}

// Writes a record into a level of that name and hands the document to a
// reader positioned inside the level.
template <typename Record, typename Writer>
kvtest::Bytes WriteLite(const wchar_t* level, const Record& record, Writer write) {
  CKvLiteVariantW w;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function and this one
  // returns the bytes.
  EXPECT_EQ(w.StartLevel(level), 0);
  EXPECT_EQ(write(w, record), 0);
  EXPECT_EQ(w.EndLevel(), 0);
  return kvtest::Finish(w);
}

template <typename Record, typename Reader>
void ReadLite(const kvtest::Bytes& bytes, const wchar_t* level, Record& record, Reader read) {
  CKvLiteVariantR r;
  // After loading, the named level is entered so that the codec reads the members inside it; a
  // missing level fails the test at once.
  kvtest::Load(r, bytes);
  ASSERT_EQ(r.EnterLevelByName(level, nullptr), 0);
  EXPECT_EQ(read(record, r), 0);
}

TEST_F(OpticalFilterCodec, PathAndProbeRoundTripInLiteForm) {
  const CKvOpticalFilterPath path = RichPath();
  CKvOpticalFilterPath readPath;
  // Written and read under the same level name; the codec itself handles only the members inside
  // that level.
  ReadLite(WriteLite(L"pFilterPath", path, KV_OpticalFilterPathToLiteVariant), L"pFilterPath",
           readPath, KV_OpticalFilterPathFromLiteVariant);
  ExpectSame(path, readPath);

  const CKvFluorescentProbe probe = RichProbe();
  CKvFluorescentProbe readProbe;
  ReadLite(WriteLite(L"pFluorescentProbe", probe, KV_FluorescentProbeToLiteVariant),
           L"pFluorescentProbe", readProbe, KV_FluorescentProbeFromLiteVariant);
  ExpectSame(probe, readProbe);

  CKvOpticalFilter names;
  // The names codec writes and reads only m_sName and m_sUserName, so the placement stays as the
  // default-constructed filter has it.
  ReadLite(WriteLite(L"f", *path.GetFilter(0), KV_OpticalFilterNamesToLiteVariant), L"f", names,
           KV_OpticalFilterNamesFromLiteVariant);
  EXPECT_EQ(names.m_sName, L"EX 470/40");
  EXPECT_EQ(names.m_sUserName, L"Blue \u00B5 exciter");
  EXPECT_EQ(names.m_ePlacement, 1u);  // untouched
}

TEST_F(OpticalFilterCodec, PathAndProbeRoundTripInVariantForm) {
  const CKvOpticalFilterPath path = RichPath();
  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterPathToVariant(v, path), 0);
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvOpticalFilterPath"));
  CKvOpticalFilterPath readPath;
  ASSERT_EQ(KV_OpticalFilterPathFromVariant(readPath, v), 0);
  ExpectSame(path, readPath);

  const CKvFluorescentProbe probe = RichProbe();
  CKvVariant pv;
  ASSERT_EQ(KV_FluorescentProbeToVariant(pv, probe), 0);
  CKvFluorescentProbe readProbe;
  ASSERT_EQ(KV_FluorescentProbeFromVariant(readProbe, pv), 0);
  ExpectSame(probe, readProbe);
}

TEST_F(OpticalFilterCodec, FilterVariantKeepsItsRunTypeWithTheUserName) {
  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterToVariant(v, *RichPath().GetFilter(0)), 0);
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvOpticalFilter"));
  // The tenth item, m_sUserName, follows the template's members, so the record keeps its
  // RKvOpticalFilter run type while carrying the extra name.
  ASSERT_EQ(v.GetItemCount(), 10);
  EXPECT_EQ(v.GetItemAt(8).GetName(), L"m_wcZelName");
  EXPECT_EQ(v.GetItemAt(9).GetName(), L"m_sUserName");
  CKvOpticalFilter f;
  ASSERT_EQ(KV_OpticalFilterFromVariant(f, v), 0);
  EXPECT_EQ(f.m_sUserName, L"Blue \u00B5 exciter");
  // Written again into the same variant: the member is reused, not doubled.
  ASSERT_EQ(KV_OpticalFilterToVariant(v, CKvOpticalFilter()), 0);
  // Rewriting finds the existing m_sUserName member and overwrites it, so the count stays at 10.
  EXPECT_EQ(v.GetItemCount(), 10);

  // A stored filter without the member reads an empty user name.
  CKvOpticalFilter fresh;
  fresh.m_sUserName = L"old";
  // A bare template variant has no m_sUserName, and the reader clears the old value instead of
  // keeping it.
  ASSERT_EQ(KV_OpticalFilterFromVariant(fresh, CKvVariant(CKvRunType("RKvOpticalFilter"))), 0);
  EXPECT_EQ(fresh.m_sUserName, L"");
}

TEST_F(OpticalFilterCodec, PathSurvivesTheXmlForm) {
  const CKvOpticalFilterPath path = RichPath();
  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterPathToVariant(v, path), 0);
  CKvSerializerXMLString serializer;
  CKvStringW xml;
  // Both wrapper variants point at the same wide string, so Serialize fills xml and Deserialize
  // parses it back.
  CKvVariant out(static_cast<void*>(&xml), L"string");
  ASSERT_EQ(serializer.Serialize(&out, &v), 0);
  CKvVariant back;
  CKvVariant in(static_cast<void*>(&xml), L"string");
  ASSERT_EQ(serializer.Deserialize(&back, &in), 0);
  CKvOpticalFilterPath readPath;
  ASSERT_EQ(KV_OpticalFilterPathFromVariant(readPath, back), 0);
  // The XML reader keeps only the template's members of a record, so the
  // user names (stored beyond the template) do not come back.
  ExpectSame(path, readPath, false);
  EXPECT_EQ(readPath.GetFilter(0)->m_sUserName, L"");
}

TEST_F(OpticalFilterCodec, WavelengthFallsBackToTheIntegerMember) {
  CKvLiteVariantW w;
  w.StartLevel(L"p");
  w.AddUInt32(LINE, L"eType");
  w.AddDouble(0.0, L"dWavelength");
  // The double member holds 0 and the integer member 532, so the reader takes the wavelength from
  // uiWavelength.
  w.AddInt32(532, L"uiWavelength");
  w.EndLevel();
  SKvOFSpectrumPoint p{};
  ReadLite(kvtest::Finish(w), L"p", p, KV_OFSpectrumPointFromLiteVariant);
  EXPECT_EQ(p.eType, LINE);
  EXPECT_EQ(p.dWavelength, 532.0);

  // Starts from the template sample, sets only the integer wavelength and the transmission, and
  // expects the same fallback in the variant form.
  CKvVariant v(CKvRunType("RKvOFSpectrumPoint"));
  v.GetItem(L"uiWavelength").SetUInt32(532);
  v.GetItem(L"dTValue").SetDouble(0.5);
  SKvOFSpectrumPoint q{};
  ASSERT_EQ(KV_OFSpectrumPointFromVariant(q, v), 0);
  EXPECT_EQ(q.dWavelength, 532.0);
  EXPECT_EQ(q.dTValue, 0.5);
}

TEST_F(OpticalFilterCodec, SpectrumWithoutPoints) {
  const CKvOpticalFilterSpectrum empty;
  const kvtest::Bytes bytes = WriteLite(L"s", empty, KV_OpticalFilterSpectrumToLiteVariant);
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  ASSERT_EQ(r.EnterLevelByName(L"s", nullptr), 0);
  // 99 is a sentinel default: an empty spectrum still stores uiCount 0, the bPoints flag and an
  // empty pPoint level.
  EXPECT_EQ(r.GetUInt32(L"uiCount", 99), 0u);
  EXPECT_TRUE(r.HasItem(L"bPoints"));
  uint32_t pointItems = 99;
  ASSERT_EQ(r.EnterLevelByName(L"pPoint", &pointItems), 0);
  EXPECT_EQ(pointItems, 0u);
  // The target starts with one point, so the test shows that reading an empty spectrum clears it
  // rather than appending.
  CKvOpticalFilterSpectrum read = Edges({{LINE, 1, 1}});
  ReadLite(bytes, L"s", read, KV_OpticalFilterSpectrumFromLiteVariant);
  EXPECT_EQ(read.GetCount(), 0u);

  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterSpectrumToVariant(v, empty), 0);
  EXPECT_EQ(v.GetItem(L"uiCount").GetUInt32(), 0u);
  // The variant form keeps one zeroed placeholder item, Point0, in an empty list, and the reader
  // follows uiCount 0 rather than that item.
  ASSERT_EQ(v.GetItem(L"pPoint").GetItemCount(), 1);
  const CKvVariant& zero = v.GetItem(L"pPoint").GetItemAt(0);
  EXPECT_EQ(zero.GetName(), L"Point0");
  EXPECT_EQ(zero.GetItem(L"dWavelength").GetDouble(), 0.0);
  read = Edges({{LINE, 1, 1}});
  ASSERT_EQ(KV_OpticalFilterSpectrumFromVariant(read, v), 0);
  EXPECT_EQ(read.GetCount(), 0u);
}

TEST_F(OpticalFilterCodec, VariantSpectrumCountsTheListItems) {
  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterSpectrumToVariant(v, Sampled100()), 0);
  EXPECT_EQ(v.GetItem(L"pPoint").GetItemAt(99).GetName(), L"Point99");
  while (v.GetItem(L"pPoint").GetItemCount() > 5) v.GetItem(L"pPoint").RemoveItem(5);
  // With five list items left and uiCount set to 3, the reader takes 5 from the list; only a
  // uiCount of 0 yields an empty spectrum.
  v.GetItem(L"uiCount").SetUInt32(3);
  CKvOpticalFilterSpectrum s;
  ASSERT_EQ(KV_OpticalFilterSpectrumFromVariant(s, v), 0);
  EXPECT_EQ(s.GetCount(), 5u);
  v.GetItem(L"uiCount").SetUInt32(0);
  ASSERT_EQ(KV_OpticalFilterSpectrumFromVariant(s, v), 0);
  EXPECT_EQ(s.GetCount(), 0u);
}

TEST_F(OpticalFilterCodec, WrongRunTypesAreRefused) {
  CKvFluorescentProbe probe = RichProbe();
  // A top-level run-type mismatch returns -4 and leaves the target unchanged, as the comparisons
  // with freshly built inputs show.
  EXPECT_EQ(KV_FluorescentProbeFromVariant(probe, CKvVariant(CKvRunType("RKvOpticalFilter"))), -4);
  ExpectSame(probe, RichProbe());
  CKvOpticalFilterPath path = RichPath();
  EXPECT_EQ(KV_OpticalFilterPathFromVariant(path, CKvVariant(kv_uint32{3})), -4);
  ExpectSame(path, RichPath());
  SKvOFSpectrumPoint p{LINE, 1, 2};
  EXPECT_EQ(KV_OFSpectrumPointFromVariant(p, CKvVariant()), -4);
  EXPECT_EQ(p.dWavelength, 1);
  CKvOpticalFilter f;
  EXPECT_EQ(KV_OpticalFilterFromVariant(f, CKvVariant(CKvRunType("RKvOpticalFilterPath"))), -4);
  CKvOpticalFilterSpectrum s;
  EXPECT_EQ(KV_OpticalFilterSpectrumFromVariant(s, CKvVariant(CKvRunType("RKvOFSpectrumPoint"))),
            -4);

  // Nested records of the wrong run type keep their value and reading goes on.
  CKvVariant v;
  ASSERT_EQ(KV_FluorescentProbeToVariant(v, RichProbe()), 0);
  // Replaces the emission spectrum record with a plain 32-bit number, so only the nested member
  // has the wrong run type.
  v.GetItem(L"m_EmissionSpectrum").AssignValue(CKvVariant(kv_uint32{7}));
  CKvFluorescentProbe read;
  // The nested failure is reported on standard output with the word Failure!, which is captured
  // and checked.
  testing::internal::CaptureStdout();
  ASSERT_EQ(KV_FluorescentProbeFromVariant(read, v), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Failure!"), std::string::npos);
  EXPECT_EQ(read.m_sName, L"EGFP");
  // The bad member is skipped, leaving the default empty emission spectrum, while the excitation
  // spectrum still reads all 100 points.
  EXPECT_EQ(read.m_EmissionSpectrum.GetCount(), 0u);
  EXPECT_EQ(read.m_ExcitationSpectrum.GetCount(), 100u);
}

TEST_F(OpticalFilterCodec, PathWrittenIntoAUsedVariantHoldsOnlyItsFilters) {
  CKvVariant v;
  ASSERT_EQ(KV_OpticalFilterPathToVariant(v, RichPath()), 0);
  const CKvOpticalFilterPath one(
      CKvOpticalFilter(L"only", 2, 0, 1, 0, {}, Edges({{LINE, 600, 1}}), {}));
  // This second write goes into a variant that held two filters and must drop the surplus entry
  // instead of leaving it behind.
  ASSERT_EQ(KV_OpticalFilterPathToVariant(v, one), 0);
  CKvOpticalFilterPath read;
  ASSERT_EQ(KV_OpticalFilterPathFromVariant(read, v), 0);
  ExpectSame(one, read);
}

// Lite documents with counts that the stored items do not bear out.
TEST_F(OpticalFilterCodec, StoredCountsAreBoundedByTheStoredItems) {
  // Builds a spectrum level with a stored uiCount and a given number of point levels; strayItem
  // puts a plain double before the second point level.
  const auto spectrumDocument = [](uint32_t count, int points, bool strayItem) {
    CKvLiteVariantW w;
    w.StartLevel(L"s");
    w.AddUInt32(count, L"uiCount");
    w.StartLevel(L"pPoint");
    for (int i = 0; i < points; ++i) {
      if (strayItem && i == 1) w.AddDouble(1.0, L"Stray");
      w.StartLevel(L"P");
      KV_OFSpectrumPointToLiteVariant(w, SKvOFSpectrumPoint{LINE, 500.0 + i, 1});
      w.EndLevel();
    }
    w.EndLevel();
    w.EndLevel();
    return kvtest::Finish(w);
  };
  CKvOpticalFilterSpectrum s;
  // uiCount 3 over two stored points yields 2, and the second point reads as 501.
  ReadLite(spectrumDocument(3, 2, false), L"s", s, KV_OpticalFilterSpectrumFromLiteVariant);
  ASSERT_EQ(s.GetCount(), 2u);
  EXPECT_EQ(s.GetPoint(1)->dWavelength, 501);
  ReadLite(spectrumDocument(0xFFFFFFFF, 2, false), L"s", s,
           KV_OpticalFilterSpectrumFromLiteVariant);
  EXPECT_EQ(s.GetCount(), 2u);
  // An item that is no level leaves its point zero and stops the reading
  // by position there.
  ReadLite(spectrumDocument(3, 2, true), L"s", s, KV_OpticalFilterSpectrumFromLiteVariant);
  // The stored items are P, Stray, P, so uiCount 3 is borne out and three points come back: the
  // first one read, the second zeroed by the stray item, and the third never reached.
  ASSERT_EQ(s.GetCount(), 3u);
  EXPECT_EQ(s.GetPoint(0)->dWavelength, 500);
  EXPECT_EQ(s.GetPoint(1)->dWavelength, 0);
  EXPECT_EQ(s.GetPoint(2)->dWavelength, 0);

  // Builds a path level with a stored m_uiCount and the given number of filter levels; a negative
  // filters value leaves out the m_pFilter level entirely.
  const auto pathDocument = [](uint32_t count, int filters) {
    CKvLiteVariantW w;
    w.StartLevel(L"p");
    w.AddUInt32(count, L"m_uiCount");
    if (filters >= 0) {
      w.StartLevel(L"m_pFilter");
      for (int i = 0; i < filters; ++i) {
        w.StartLevel(L"");
        KV_OpticalFilterToLiteVariant(w, CKvOpticalFilter(L"f", 2, 0, 1, 0, {}, {}, {}));
        w.EndLevel();
      }
      w.EndLevel();
    }
    w.EndLevel();
    return kvtest::Finish(w);
  };
  CKvOpticalFilterPath path = RichPath();
  // A count of four billion over two stored filters yields two, each read with its placement 2.
  ReadLite(pathDocument(4000000000u, 2), L"p", path, KV_OpticalFilterPathFromLiteVariant);
  EXPECT_EQ(path.GetCount(), 2u);
  EXPECT_EQ(path.GetFilter(1)->m_ePlacement, 2u);
  ReadLite(pathDocument(5, -1), L"p", path, KV_OpticalFilterPathFromLiteVariant);
  EXPECT_EQ(path.GetCount(), 0u);
  // Reset to the two-filter path, so the next case shows that a stored count of 0 clears filters
  // already present.
  path = RichPath();
  ReadLite(pathDocument(0, 2), L"p", path, KV_OpticalFilterPathFromLiteVariant);
  EXPECT_EQ(path.GetCount(), 0u);
}

TEST_F(OpticalFilterCodec, DamagedLiteDocumentsReadWithoutHarm) {
  const kvtest::Bytes good =
      WriteLite(L"pFilterPath", RichPath(), KV_OpticalFilterPathToLiteVariant);
  // Truncates the good document at every seventh length, starting from empty, and requires the
  // path reader to return 0 for each prefix.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    kvtest::Bytes bytes(good.begin(), good.begin() + long(cut));
    CKvLiteVariantR r;
    kvtest::Load(r, bytes);
    CKvOpticalFilterPath path;
    // The result is ignored because a cut document may lack the level; the codec must still return
    // 0 then.
    r.EnterLevelByName(L"pFilterPath", nullptr);
    EXPECT_EQ(KV_OpticalFilterPathFromLiteVariant(path, r), 0);
  }
  for (size_t i = 0; i < good.size(); i += 3) {
    kvtest::Bytes bytes = good;
    bytes[i] ^= 0xA5;
    CKvLiteVariantR r;
    kvtest::Load(r, bytes);
    CKvOpticalFilterPath path;
    r.EnterLevelByName(L"pFilterPath", nullptr);
    EXPECT_EQ(KV_OpticalFilterPathFromLiteVariant(path, r), 0);
    // Uses the read path afterwards, so a path left in a broken state would show up here.
    path.GetEmissionLow();
  }
}

}  // namespace
