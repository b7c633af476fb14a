// Reading a variant XML document into a tree against expat alone (empty
// start and end handlers) on the same bytes; and writing it.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "base/kv_string.h"
#include "base/serializer_xml.h"
#include "base/variant.h"

namespace {

// A metadata-like tree: scalar fields of every kind, planes with their own
// fields and a long numbered list, as the ND2 XML chunks hold them.
CKvVariant MakeTree() {
  // The root is a list that mixes every scalar kind: 20 doubles and 20 unsigned fields, then a
  // flag and a string, a nested list of planes and a list of 300 numbers.
  CKvVariant root = CKvVariant::MakeList(L"SKvPictureMetadata", CKvVariant());
  for (int i = 0; i < 20; ++i) {
    root.AddItem(CKvVariant(1.5 + i, (L"dValue" + std::to_wstring(i)).c_str()));
    root.AddItem(CKvVariant(kv_uint32(i), (L"uiValue" + std::to_wstring(i)).c_str()));
  }
  root.AddItem(CKvVariant(true, L"bCalibrated"));
  // The text holds a quote, an ampersand and angle brackets, characters XML reserves, so the
  // writer's escaping and the reader's unescaping run in every measured pass.
  root.AddItem(CKvVariant(L"Objective 60x/1.40 oil DIC \"special\" & <more>", L"wsObjectiveName"));
  CKvVariant planes = CKvVariant::MakeList(L"sPicturePlanes", CKvVariant());
  for (int p = 0; p < 4; ++p) {
    // Planes are named a0 to a3, each a sub-list with five fields.
    CKvVariant plane = CKvVariant::MakeList((L"a" + std::to_wstring(p)).c_str(), CKvVariant());
    plane.AddItem(CKvVariant(kv_uint32(0xFF00), L"uiColor"));
    plane.AddItem(CKvVariant(L"DAPI", L"sDescription"));
    plane.AddItem(CKvVariant(405.0, L"dExcitationWL"));
    plane.AddItem(CKvVariant(450.0, L"dEmissionWL"));
    plane.AddItem(CKvVariant(kv_int32(-1), L"iModality"));
    planes.AddItem(plane);
  }
  root.AddItem(planes);
  CKvVariant list = CKvVariant::MakeList(L"pItems", CKvVariant());
  // All 300 entries share the one name no_name and hold 0, 0.25, … 74.75.
  for (int i = 0; i < 300; ++i) list.AddItem(CKvVariant(0.25 * i, L"no_name"));
  root.AddItem(list);
  return root;
}

// Serializes the tree once to UTF-8 for the reading benchmarks. The output string is passed to the
// serializer by address inside a variant named stringUTF8, and its text is copied out after
// Serialize returns.
std::string Document() {
  CKvSerializerXMLString serializer;
  CKvStringA out;
  CKvVariant params(static_cast<void*>(&out), L"stringUTF8");
  const CKvVariant tree = MakeTree();
  serializer.Serialize(&params, &tree);
  return std::string(out.GetString(), static_cast<size_t>(out.GetLength()));
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}

void BM_ExpatAlone(benchmark::State& state) {
  const std::string doc = Document();
  for (auto _ : state) {
    // Each pass creates and frees its own parser, so that setup is part of the baseline's time.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(parser, NoStart, NoEnd);
    // The whole document goes in one call, flagged as the final buffer.
    benchmark::DoNotOptimize(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE));
    XML_ParserFree(parser);
  }
  // Rates count the document's bytes per pass, so they compare directly with BM_Deserialize.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ExpatAlone);

void BM_Deserialize(benchmark::State& state) {
  const std::string doc = Document();
  CKvSerializerXMLString serializer;
  for (auto _ : state) {
    // The tree is declared inside the loop, so freeing it each pass is timed too.
    CKvVariant tree;
    benchmark::DoNotOptimize(
        serializer.VariantFromXMLUtf8(&tree, doc.data(), static_cast<uint32_t>(doc.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_Deserialize);

void BM_SerializeUtf8(benchmark::State& state) {
  const CKvVariant tree = MakeTree();
  CKvSerializerXMLString serializer;
  int64_t bytes = 0;
  for (auto _ : state) {
    CKvStringA out;
    CKvVariant params(static_cast<void*>(&out), L"stringUTF8");
    serializer.Serialize(&params, &tree);
    // Only the last pass's length is kept, and the rate counts every pass at that length.
    bytes = out.GetLength();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SerializeUtf8);

}  // namespace
