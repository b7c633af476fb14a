#pragma once

#include <string>

class CKvLiteVariantR;

// How a record's run type travels inside a lite-variant level: as the
// level's first item, a string of this name.
namespace kv::detail {

constexpr const wchar_t* kLiteRunTypeItem = L"__m_runType";

// True when the item at the reader's position is that string item; its text
// (narrow) goes to runType. The position does not move.
bool ReadRunTypeItem(CKvLiteVariantR& src, std::string& runType);

}  // namespace kv::detail
