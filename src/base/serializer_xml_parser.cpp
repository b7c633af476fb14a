// Reading variant XML documents with expat.

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/serializer_xml_text.h"
#include "base/text_convert.h"
#include "base/variant.h"

namespace {

// Whole-text comparison of an element or attribute name with a lower-case
// ASCII word, ignoring ASCII case.
bool EqualsWord(const char* text, const char* word) {
  for (; *text && *word; ++text, ++word) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return *text == 0 && *word == 0;
}

const char* FindAttribute(const char** attributes, const char* word) {
  for (const char** a = attributes; a && a[0]; a += 2) {
    if (EqualsWord(a[0], word)) return a[1];
  }
  return nullptr;
}

CKvStringW Wide(const char* utf8) {
  std::wstring wide;
  KV_Utf8ToWide(utf8, std::char_traits<char>::length(utf8), &wide);
  return CKvStringW(wide.c_str());
}

// A fresh node for an element, by its run type: no run type is a string,
// "unknown" no value, a registered name an instance of it, anything else a
// plain list.
CKvVariant MakeNode(const char* runType, const CKvStringW& name) {
  if (!runType || !*runType) return CKvVariant(CKvStringW(), name);
  const CKvRunType type{runType};
  if (CKvVariant::GetRunTypeIndex(type, false) != -1) return CKvVariant(type, name);
  return CKvVariant(CKvListVariant(), name);
}

struct StackEntry {
  CKvVariant* node;
  int kind;  // child count when the element started, -1 for a leaf, -2 for a free node
  std::unique_ptr<CKvVariant> freeNode;  // owns nodes that have no place in the tree
};

struct ParseState {
  XML_Parser parser = nullptr;
  CKvVariant* out = nullptr;
  std::vector<StackEntry> stack;
  int depth = -1;  // -1 before the variant element, 0 inside it
  int error = 0;   // -100 not a variant document, -101 wrong version, 100 done
};

constexpr int kNotVariant = -100;
constexpr int kWrongVersion = -101;
constexpr int kDone = 100;

void Stop(ParseState& state, int error) {
  state.error = error;
  XML_StopParser(state.parser, XML_FALSE);
}

// The variant that receives an element below the root element.
CKvVariant* PlaceChild(ParseState& state, const CKvStringW& name, const char* runType, int* kind) {
  StackEntry& parent = state.stack.back();
  CKvVariant* node = nullptr;
  static const CKvRunType kPlainList{"CKvListVariant"};
  if (parent.node->GetRunType() == kPlainList) {
    // A list filled from empty takes every element as a new child; a list
    // that had children (a template's) updates the child of the same name.
    if (parent.kind != 0) node = parent.node->FindItem(name);
    if (!node) node = parent.node->AddItem(MakeNode(runType, name));
  } else {
    // A record keeps its own members; elements it does not know are read
    // into a free node and dropped.
    node = parent.node->FindItem(name);
    if (!node) {
      auto free = std::make_unique<CKvVariant>(MakeNode(runType, name));
      node = free.get();
      *kind = -2;
      state.stack.push_back(StackEntry{node, -2, std::move(free)});
      return node;
    }
  }
  *kind = node->GetItemCount();
  state.stack.push_back(StackEntry{node, *kind, nullptr});
  return node;
}

// The tree's root element fills out itself.
void StartRoot(ParseState& state, const CKvStringW& name, const char* runType) {
  CKvVariant* out = state.out;
  out->Clear();
  if (!runType || !*runType) {
    out->SetRunType(CKvRunType("CKvStringW"));
  } else if (std::strcmp(runType, "unknown") != 0) {
    const CKvRunType type{runType};
    out->SetRunType(CKvVariant::GetRunTypeIndex(type, false) != -1 ? type : CKvRunType("CKvListVariant"));
  }
  out->SetName(name);
  state.stack.push_back(StackEntry{out, out->GetItemCount(), nullptr});
}

void OnStart(void* userData, const XML_Char* element, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(userData);
  if (state.error != 0) return;
  try {
    if (state.depth == -1) {
      const char* version = FindAttribute(attributes, "version");
      if (!EqualsWord(element, "variant")) {
        state.error = kNotVariant;
      } else if (!version || !EqualsWord(version, "1.0")) {
        state.error = kWrongVersion;
      } else {
        state.depth = 0;
      }
      return;
    }
    if (state.depth >= kv::detail::kXmlMaxDepth) return Stop(state, KV_ERR_INVALID_DATA);
    const char* runType = FindAttribute(attributes, "runtype");
    const char* value = FindAttribute(attributes, "value");
    const CKvStringW name = Wide(element);

    CKvVariant* node;
    if (state.depth == 0) {
      StartRoot(state, name, runType);
      node = state.out;
    } else {
      int kind;
      node = PlaceChild(state, name, runType, &kind);
    }
    if (value) {
      std::wstring text;
      KV_Utf8ToWide(value, std::char_traits<char>::length(value), &text);
      static const CKvRunType kString{"CKvStringW"};
      if (node->GetRunType() == kString) kv::detail::XmlUnescapeInPlace(text);
      node->FromString(text.c_str());
    }
    ++state.depth;
  } catch (const std::bad_alloc&) {
    Stop(state, KV_ERR_NO_MEMORY);
  }
}

void OnEnd(void* userData, const XML_Char* /*element*/) {
  auto& state = *static_cast<ParseState*>(userData);
  if (state.error != 0 || state.depth < 0) return;
  --state.depth;
  if (state.depth >= 1) {
    state.stack.pop_back();
  } else if (state.depth == 0) {
    // The tree's element has ended: anything after it is ignored.
    state.stack.clear();
    state.error = kDone;
  }
}

}  // namespace

namespace kv::detail {

// On any failure out is left empty with its name as before; its type-change
// flag is restored in every case.
int ParseVariantXml(CKvVariant* out, const char* text, uint64_t size, bool report) {
  if (!out || (!text && size > 0)) return KV_ERR_ARGUMENT;
  // The wide form declares UTF-16 but arrives here as UTF-8.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return KV_ERR_NO_MEMORY;
  const CKvStringW savedName = out->GetName();
  const bool savedFlag = out->EnableTypeChange(true);

  ParseState state;
  state.parser = parser;
  state.out = out;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);

  // expat takes int lengths: feed larger texts in pieces.
  constexpr uint64_t kPiece = 1u << 30;
  XML_Status status = XML_STATUS_OK;
  uint64_t done = 0;
  do {
    const uint64_t piece = std::min(kPiece, size - done);
    const bool last = done + piece == size;
    status = XML_Parse(parser, text + done, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
    done += piece;
  } while (status == XML_STATUS_OK && done < size);

  if (status != XML_STATUS_OK && report && state.error == 0) {
    std::printf("Error: CKvSerializerXMLString::VariantFromXML(); %s at line %d\n",
                XML_ErrorString(XML_GetErrorCode(parser)), static_cast<int>(XML_GetCurrentLineNumber(parser)));
  }
  XML_ParserFree(parser);
  state.stack.clear();

  const bool ok = status == XML_STATUS_OK && state.error >= 0;
  if (!ok) {
    out->Clear();
    out->SetName(savedName);
  }
  out->EnableTypeChange(savedFlag);
  if (ok) return KV_OK;
  return state.error == KV_ERR_NO_MEMORY ? KV_ERR_NO_MEMORY : KV_ERR_INVALID_DATA;
}

}  // namespace kv::detail
