#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CKvLiteVariantR;
class CKvLiteVariantW;
class CKvStringW;
class CKvVariant;

// Between lite variants and variant trees. A list whose run type is a
// registered record is written as a level whose first item is the string
// "__m_runType" holding that run type.

// dst becomes the value or tree of the item at src's read position, which
// ends where it started. -9 (dst untouched) at the end of the data or level
// or on a damaged item.
int KV_VariantFromLiteVariant(CKvLiteVariantR& src, CKvVariant* dst);
// Writes src (and its subtree) as one item named name, or after src when
// name is null. 0, or the writer's failure.
int KV_LiteVariantFromVariant(CKvLiteVariantW& dst, const CKvVariant* src, const wchar_t* name);

// Text forms, built from the element forms of the variant XML documents with
// values escaped as there. The lite text appends the items of src's current
// level from the read position on, without white space; the parser reads it
// back (inside an optional variant element) into dst.
int KV_LiteVariantToXmlText(CKvLiteVariantR& src, CKvStringW& out);
int KV_LiteVariantFromXmlText(CKvLiteVariantR& dst, const CKvStringW& text);
// An indented text of v, one element per line ending in "\r\n": with
// indent < 0 inside <variant version="1.0"> lines at indent 0, else at that
// indent. Nothing is stored when out is null; flag has no effect. -9 (out
// untouched) for a tree deeper than kv::kVariantMaxDepth.
int KV_VariantToXmlText(CKvStringW* out, const CKvVariant* v, bool flag, int indent);
int KV_VariantToXmlText(CKvStringW* out, const CKvVariant* v);

// The level at the first item of target's current level, with the items of
// defaults' level of the same name added where target lacks them (levels of
// the same name merged). On success target holds just the merged level;
// -9 when either level is missing, target then unchanged.
int KV_MergeLiteVariant(CKvLiteVariantR& target, CKvLiteVariantR& defaults);

// The first count UTF-16 units of text as wide text (a broken surrogate as
// U+FFFD); count 0 converts up to the first 0 unit. Never more than maxUnits
// units are read, so a name field of fixed size needs no terminator.
std::wstring& KV_Utf16ToWString(std::wstring& out, const uint16_t* text, int count,
                                size_t maxUnits);
