// Reading variant XML documents with expat.

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Element names are ASCII words: widen them without a detour.
  wchar_t ascii[64];
  size_t n = 0;
  for (; utf8[n] && n < 63 && static_cast<unsigned char>(utf8[n]) < 0x80; ++n) ascii[n] = utf8[n];
  if (!utf8[n]) {
    ascii[n] = 0;
    return CKvStringW(ascii);
  }
  std::wstring wide;
  KV_Utf8ToWide(utf8, std::char_traits<char>::length(utf8), &wide);
  return CKvStringW(wide.c_str());
}

CKvVariant Unnamed(const CKvStringW& name) {
  CKvVariant node;
  node.SetName(name);
  return node;
}

// A fresh node for an element, by its run type: no run type is a string,
// "unknown" no value, a registered name an instance of it, anything else a
// plain list. The built-in run types are made directly: their registered
// samples are their default values.
CKvVariant MakeNode(const char* runType, const CKvStringW& name) {
  if (!runType || !*runType) return CKvVariant(CKvStringW(), name);
  const std::string_view type(runType);
  if (type == "double") return CKvVariant(0.0, name);
  if (type == "kv_uint32") return CKvVariant(kv_uint32(0), name);
  if (type == "kv_int32") return CKvVariant(kv_int32(0), name);
  if (type == "CKvStringW") return CKvVariant(CKvStringW(), name);
  if (type == "bool") return CKvVariant(false, name);
  if (type == "CKvListVariant") return CKvVariant(CKvListVariant(), name);
  if (type == "kv_uint64") return CKvVariant(kv_uint64(0), name);
  if (type == "kv_int64") return CKvVariant(kv_int64(0), name);
  if (type == "CKvByteArray") return CKvVariant(CKvByteArray(1024), name);
  if (type == "voidPtr") return CKvVariant(static_cast<void*>(nullptr), name);
  if (type == "unknown") return Unnamed(name);
  const CKvRunType registered{runType};
  if (CKvVariant::GetRunTypeIndex(registered, false) != -1) return CKvVariant(registered, name);
  return CKvVariant(CKvListVariant(), name);
}

struct StackEntry {
  CKvVariant* node;
  int kind;  // child count when the element started, -1 for a leaf, -2 for a free node
  bool plainList = false;  // the node is a list of run type "CKvListVariant"
};

bool IsPlainList(const CKvVariant& node) {
  return node.GetItemCount() >= 0 &&
         node.GetRunType() == kv::detail::BuiltInRunType(kv::detail::ValueKind::List);
}

struct ParseState {
  XML_Parser parser = nullptr;
  CKvVariant* out = nullptr;
  std::vector<StackEntry> stack;
  int depth = -1;  // -1 before the variant element, 0 inside it
  int error = 0;   // -100 not a variant document, -101 wrong version, 100 done
  // Nodes made for elements that have no place in the tree. They are kept
  // until the parse ends, so no node address is reused while the child
  // indexes below refer to it.
  std::vector<std::unique_ptr<CKvVariant>> freeNodes;
  // First child of each name, per node looked up by name: a document that
  // names many children of one node costs no scan of all of them each.
  std::unordered_map<const CKvVariant*, std::unordered_map<std::wstring, CKvVariant*>> childIndex;

  // The node's first child of that name, as CKvVariant::FindItem gives it.
  CKvVariant* FindChild(CKvVariant* node, const CKvStringW& name) {
    if (node->GetItemCount() <= 0) return nullptr;
    auto [entry, fresh] = childIndex.try_emplace(node);
    auto& index = entry->second;
    if (fresh) {
      for (int i = 0, n = node->GetItemCount(); i < n; ++i) {
        CKvVariant* child = node->GetItemPtrAt(i);
        index.try_emplace(
            std::wstring(child->GetName(), static_cast<size_t>(child->GetName().GetLength())),
            child);
      }
    }
    const auto found = index.find(std::wstring(name, static_cast<size_t>(name.GetLength())));
    return found == index.end() ? nullptr : found->second;
  }

  // Keeps the index of node current after a child was appended.
  void NoteChild(const CKvVariant* node, CKvVariant* child) {
    const auto entry = childIndex.find(node);
    if (entry == childIndex.end()) return;
    entry->second.try_emplace(
        std::wstring(child->GetName(), static_cast<size_t>(child->GetName().GetLength())), child);
  }
};

constexpr int kNotVariant = -100;
constexpr int kWrongVersion = -101;
constexpr int kDone = 100;

void Stop(ParseState& state, int error) {
  state.error = error;
  XML_StopParser(state.parser, XML_FALSE);
}

// The variant that receives an element below the root element.
CKvVariant* PlaceChild(ParseState& state, const CKvStringW& name, const char* runType) {
  StackEntry& parent = state.stack.back();
  CKvVariant* node = nullptr;
  int kind;
  if (parent.plainList) {
    // A list filled from empty takes every element as a new child; a list
    // that had children (a template's) updates the child of the same name.
    if (parent.kind != 0) node = state.FindChild(parent.node, name);
    if (!node) {
      node = parent.node->AddItem(MakeNode(runType, name));
      state.NoteChild(parent.node, node);
    }
    kind = node->GetItemCount();
  } else {
    // A record keeps its own members; elements it does not know are read
    // into a free node and dropped.
    node = state.FindChild(parent.node, name);
    if (node) {
      kind = node->GetItemCount();
    } else {
      state.freeNodes.push_back(std::make_unique<CKvVariant>(MakeNode(runType, name)));
      node = state.freeNodes.back().get();
      kind = -2;
    }
  }
  state.stack.push_back(StackEntry{node, kind, IsPlainList(*node)});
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
    out->SetRunType(CKvVariant::GetRunTypeIndex(type, false) != -1 ? type
                                                                   : CKvRunType("CKvListVariant"));
  }
  out->SetName(name);
  state.stack.push_back(StackEntry{out, out->GetItemCount(), IsPlainList(*out)});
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
    // No writer writes a tree deeper than this; the parse stops before one.
    if (state.depth >= kv::kVariantMaxDepth) return Stop(state, KV_ERR_INVALID_DATA);
    const char* runType = FindAttribute(attributes, "runtype");
    const char* value = FindAttribute(attributes, "value");
    const CKvStringW name = Wide(element);

    CKvVariant* node;
    if (state.depth == 0) {
      StartRoot(state, name, runType);
      node = state.out;
    } else {
      node = PlaceChild(state, name, runType);
    }
    if (value) {
      std::wstring text;
      KV_Utf8ToWide(value, std::char_traits<char>::length(value), &text);
      if (node->GetRunType() == kv::detail::BuiltInRunType(kv::detail::ValueKind::String)) {
        kv::detail::XmlUnescapeInPlace(text);
      }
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
                XML_ErrorString(XML_GetErrorCode(parser)),
                static_cast<int>(XML_GetCurrentLineNumber(parser)));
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
