// Decoding picture-metadata records, as the reader does for every frame it
// shows: from lite-variant bytes against a memcpy of the same bytes, and
// from the variant XML document through the serializer against a memcpy and
// against expat alone parsing the same text. Each iteration handles 10,000
// records; the time per record is the reported time / 10,000.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/lite_variant.h"
#include "base/memory.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"

namespace {

// Records handled per iteration; Report multiplies the iteration count by it.
constexpr int kRecords = 10000;

// A frame of a four-channel acquisition: planes with dyes and filter paths,
// an objective, two quantities.
SKvPictureMetadata Frame() {
  SKvPictureMetadata md;
  // Reset comes first, so every field not set below keeps the value Reset gives it.
  md.Reset();
  md.dXPos = 1234.5;
  md.dYPos = -987.25;
  md.dZPos = 55.5;
  md.dCalibration = 0.1625;
  md.bCalibrated = true;
  md.wsObjectiveName = L"Dry 40x/0.95 DIC";
  md.dObjectiveMag = 40.0;
  md.dObjectiveNA = 0.95;
  // The loop below indexes sPlane from 0 to 3, matching the count of 4 set here.
  md.sPicturePlanes.SetCompCount(4);
  const wchar_t* names[] = {L"DAPI", L"GFP", L"TRITC", L"Cy5"};
  const uint32_t colors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF};
  for (uint32_t i = 0; i < 4; ++i) {
    SKvPicturePlaneDesc& plane = md.sPicturePlanes.sPlane[i];
    plane.sDescription = names[i];
    plane.uiColor = colors[i];
    plane.uiModalityMask = 0x201;
    plane.pFluorescentProbe.m_sName = names[i];
    CKvOpticalFilter excitation;
    excitation.SetName(L"excitation");
    CKvOpticalFilter emission;
    emission.SetName(L"emission");
    emission.SetPlacement(KV_OF_PLACEMENT_EMISSION);
    // Each plane gets its own path of an excitation and an emission filter; only the emission
    // filter has a placement set.
    plane.pFilterPath = CKvOpticalFilterPath(excitation, emission);
  }
  // Two physical variables are allocated before entries 0 and 1 are written.
  md.AllocPhysicalVars(2);
  md.pPhysicalVar[0].wsName = L"Temperature";
  md.pPhysicalVar[0].dValue = 37.0;
  md.pPhysicalVar[1].wsName = L"CO2";
  md.pPhysicalVar[1].dValue = 5.0;
  return md;
}

const std::vector<uint8_t>& LiteBytes() {
  // A static local built by a lambda on the first call only, so encoding runs once and every
  // benchmark decodes identical bytes.
  static const std::vector<uint8_t> bytes = [] {
    InitLibraryAndRecordTemplates();
    const SKvPictureMetadata md = Frame();
    CKvLiteVariantW w;
    KV_LiteVariantFromPictureMetadata(&w, &md);
    CKvLiteVariantR r;
    w.DetachToReader(r);
    // The bytes are copied out of the reader into the vector before r goes out of scope.
    const auto* data = static_cast<const uint8_t*>(r.GetData());
    return std::vector<uint8_t>(data, data + r.GetSize());
  }();
  return bytes;
}

const std::string& XmlText() {
  static const std::string text = [] {
    InitLibraryAndRecordTemplates();
    const SKvPictureMetadata md = Frame();
    CKvVariant v;
    KV_VariantFromPictureMetadata(&v, &md);
    CKvSerializerXMLString serializer;
    CKvStringA out;
    // params wraps a pointer to out with the stringUTF8 tag; out is then read as the serialized
    // text.
    CKvVariant params(static_cast<void*>(&out), L"stringUTF8");
    serializer.Serialize(&params, &v);
    // The length is passed explicitly, so the std::string takes exactly GetLength bytes.
    return std::string(out.GetString(), static_cast<size_t>(out.GetLength()));
  }();
  return text;
}

void Report(benchmark::State& state, size_t bytesPerRecord) {
  state.SetItemsProcessed(state.iterations() * kRecords);
  // Bytes per iteration are kRecords times one record's size, e.g. a 2,000-byte record gives
  // 20,000,000 bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * bytesPerRecord));
}

void BM_LiteMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = LiteBytes();
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      std::memcpy(copy.data(), bytes.data(), bytes.size());
      // ClobberMemory after each copy keeps the 10,000 copies from being merged or dropped.
      benchmark::ClobberMemory();
    }
  }
  Report(state, bytes.size());
}

void BM_LiteDecode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = LiteBytes();
  CKvLiteVariantR reader;
  // The bytes are copied into a KV_Alloc block, which is attached to the reader with bytes.size()
  // passed for both sizes.
  void* block = KV_Alloc(0, bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  reader.Attach(block, bytes.size(), bytes.size());
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      // Rewind before each record, so every decode starts at the beginning of the document.
      reader.Rewind();
      // md is built inside the loop, so its construction and destruction count in the time per
      // record.
      SKvPictureMetadata md;
      KV_PictureMetadataFromLiteVariant(&md, &reader);
      benchmark::DoNotOptimize(md.sPicturePlanes.uiCount);
    }
  }
  Report(state, bytes.size());
}

void BM_XmlMemcpy(benchmark::State& state) {
  const std::string& text = XmlText();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      std::memcpy(copy.data(), text.data(), text.size());
      benchmark::ClobberMemory();
    }
  }
  Report(state, text.size());
}

// Counts start tags into the int passed as user data, so the parse leaves a result to keep alive.
void OnStart(void* data, const XML_Char*, const XML_Char**) {
  ++*static_cast<int*>(data);
}
void OnEnd(void*, const XML_Char*) {}

void BM_XmlExpatOnly(benchmark::State& state) {
  const std::string& text = XmlText();
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      // A new parser per record, created and freed inside the timed loop.
      XML_Parser parser = XML_ParserCreate(nullptr);
      int elements = 0;
      XML_SetUserData(parser, &elements);
      XML_SetElementHandler(parser, OnStart, OnEnd);
      // XML_TRUE marks this as the final buffer, so the whole document is parsed in one call.
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
      XML_ParserFree(parser);
      benchmark::DoNotOptimize(elements);
    }
  }
  Report(state, text.size());
}

void BM_XmlDecode(benchmark::State& state) {
  const std::string& text = XmlText();
  CKvSerializerXMLString serializer;
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      // A fresh tree and record per record, so building and freeing both are timed.
      CKvVariant tree;
      serializer.VariantFromXMLUtf8(&tree, text.data(), static_cast<uint32_t>(text.size()));
      SKvPictureMetadata md;
      // Conversion from the variant tree into the record, the step that BM_XmlExpatOnly leaves
      // out.
      KV_PictureMetadataFromVariant(&md, &tree);
      benchmark::DoNotOptimize(md.sPicturePlanes.uiCount);
    }
  }
  Report(state, text.size());
}

}  // namespace

BENCHMARK(BM_LiteMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlExpatOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDecode)->Unit(benchmark::kMillisecond);
