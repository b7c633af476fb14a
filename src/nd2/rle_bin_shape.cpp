// Complement and hole filling of single objects. Filling works on spans:
// the background of the box (the complement) is flooded from the border with
// 4-connectivity span by span, and what it does not reach is a hole.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/memory.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_edit.h"

using namespace kv::detail;

namespace {

using RowTable = std::vector<const SKvRleBinRow*>;

// Coordinates are stored unsigned but read as signed 32-bit values, so a y of 0xFFFFFFFF counts as
// -1.
inline int64_t SignedY(const SKvRleBinRow& row) { return static_cast<int32_t>(row.uiY); }
inline int64_t SignedX(const SKvRleBinSpan& span) { return static_cast<int32_t>(span.uiX); }
// Box sizes are computed in 64 bits: a box from -2^31 to 2^31-1 is 2^32 wide, which would wrap in
// 32 bits. These helpers are meaningful only when BoxEmpty is false.
inline uint64_t BoxWidth(const SKvRleBinObject& obj) { return uint64_t(int64_t(obj.iRight) - obj.iLeft + 1); }
inline uint64_t BoxHeight(const SKvRleBinObject& obj) { return uint64_t(int64_t(obj.iBottom) - obj.iTop + 1); }
inline bool BoxEmpty(const SKvRleBinObject& obj) { return obj.iRight < obj.iLeft || obj.iBottom < obj.iTop; }

// The object's rows indexed by y - iTop (null where it has none).
RowTable RowsByY(const SKvRleBinObject& obj) {
  // An inverted box gives an empty table. Rows outside the box are ignored, and when a y repeats,
  // the last row with that y wins.
  RowTable rows(BoxEmpty(obj) ? 0 : BoxHeight(obj), nullptr);
  ForEachObjectRow(obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan*) {
    const int64_t r = SignedY(row) - obj.iTop;
    if (r >= 0 && r < int64_t(rows.size())) rows[r] = &row;
    return true;
  });
  return rows;
}

// The gaps of each row of the box, as rows of the builder.
void ComplementRows(const SKvRleBinObject& obj, KvObjectBuilder& out) {
  // Every row of the box is started, even one fully covered, so the result has a row for each y.
  // Example: box 0..9, spans x 2 length 3 and x 7 length 1. This adds gap 0 length 2, then 5
  // length 2 (free was 5), then 8 length 2 at the end.
  const RowTable rows = RowsByY(obj);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int64_t y = obj.iTop + int64_t(r);
    out.StartRow(static_cast<uint32_t>(y));
    int64_t free = obj.iLeft;  // first column not yet covered
    if (rows[r] != nullptr) {
      const SKvRleBinSpan* spans = RowSpans(rows[r]);
      for (uint32_t s = 0; s < rows[r]->uiSpanCount; ++s) {
        const int64_t x = SignedX(spans[s]);
        // from is clipped to one past the right edge, so a span lying beyond the box adds no gap
        // past iRight.
        const int64_t from = std::min<int64_t>(x, int64_t(obj.iRight) + 1);
        if (from > free) out.AddSpan(static_cast<uint32_t>(free), static_cast<uint32_t>(from - free));
        // Taking the maximum keeps free from moving back when spans overlap or come out of order.
        free = std::max(free, x + spans[s].uiLength);
      }
    }
    if (free <= obj.iRight)
      out.AddSpan(static_cast<uint32_t>(free), static_cast<uint32_t>(int64_t(obj.iRight) - free + 1));
  }
}

SKvRleBinObject* Complement(const SKvRleBinObject& obj) {
  if (!BoxEmpty(obj) && BoxWidth(obj) > UINT32_MAX) return nullptr;  // spans hold 32-bit lengths
  KvObjectBuilder out;
  ComplementRows(obj, out);
  return out.Finish(obj.uiId, obj.uiFlags, &obj);
}

// Cells of a span in its map row, clipped to the stride.
bool SpanCells(const SKvRleBinSpan& span, uint32_t left, uint32_t stride, uint64_t* from, uint64_t* to) {
  // Turns a span's absolute x range into map columns, clipped to [0, stride). Example: left 10,
  // stride 5, span x 8 length 4 gives from 0, to 2, that is cells 0 and 1. It returns false when
  // no part of the span lies inside.
  const int64_t start = std::max<int64_t>(SignedX(span) - static_cast<int32_t>(left), 0);
  const int64_t end = std::min<int64_t>(SignedX(span) - static_cast<int32_t>(left) + span.uiLength, stride);
  if (start >= end) return false;
  *from = uint64_t(start);
  *to = uint64_t(end);
  return true;
}

void Push(SKvRleBinFloodEntry* stack, uint32_t* count, uint32_t y, const SKvRleBinSpan& span) {
  // There is no bound check here. A span is pushed only when some of its cells were unmarked, and
  // marking then sets all of them, so each span is pushed at most once and the stack sized to the
  // span count holds every push.
  stack[(*count)++] = {y, 1, span.uiX, span.uiLength};
}

// Marks and pushes the unmarked spans of rows y - 1 .. y + 1 that share a
// column with span.
void FloodStep(const RowTable& rows, const SKvRleBinObject& obj, int64_t y, SKvRleBinSpan span,
               SKvRleBinFloodEntry* stack, uint32_t* count, uint8_t* map, uint32_t stride) {
  // Row y itself is checked as well. The popped span's own cells are already marked, and other
  // spans of that row share no column with it, so nothing there is pushed twice.
  for (int64_t ry = y - 1; ry <= y + 1; ++ry) {
    const int64_t r = ry - obj.iTop;
    if (r < 0 || r >= int64_t(rows.size()) || rows[r] == nullptr) continue;
    const SKvRleBinSpan* spans = RowSpans(rows[r]);
    for (uint32_t s = 0; s < rows[r]->uiSpanCount; ++s)
      if (KV_RleBinFloodMark(span, &spans[s], uint32_t(r), uint32_t(obj.iLeft), map, stride))
        Push(stack, count, rows[r]->uiY, spans[s]);
  }
}

void Flood(const SKvRleBinObject& background, SKvRleBinFloodEntry* stack, uint32_t count, uint8_t* map,
           uint32_t stride) {
  const RowTable rows = RowsByY(background);
  while (count > 0) {
    // Entries are popped from the end, depth first. Which spans are reached does not depend on the
    // order.
    const SKvRleBinFloodEntry top = stack[--count];
    FloodStep(rows, background, static_cast<int32_t>(top.uiY), {top.uiX, top.uiLength}, stack, &count,
              map, stride);
  }
}

uint64_t SpanTotal(const SKvRleBinObject& obj) {
  uint64_t spans = 0;
  ForEachObjectRow(obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan*) {
    spans += row.uiSpanCount;
    return true;
  });
  return spans;
}

SKvRleBinObject* FillHoles(const SKvRleBinObject& obj) {
  KvBlockPtr<SKvRleBinObject> background(Complement(obj));
  if (!background) return nullptr;
  // The map holds one byte per box cell. It starts at 0, and a background span's cells become 1
  // once the span is reached from the border.
  const uint64_t stride = BoxEmpty(obj) ? 0 : BoxWidth(obj);
  const uint64_t cells = BoxEmpty(obj) ? 0 : stride * BoxHeight(obj);
  KvBlockPtr<uint8_t> map(static_cast<uint8_t*>(KV_Alloc(KV_ALLOC_ZERO, cells)));
  const uint64_t spans = SpanTotal(*background);
  // An empty box has no cells, so a null map is accepted in that case only.
  if ((cells > 0 && !map) || spans > UINT32_MAX) return nullptr;
  // One slot per background span suffices because each span is pushed at most once.
  std::vector<SKvRleBinFloodEntry> stack(spans);
  uint32_t count = 0;
  const auto stride32 = static_cast<uint32_t>(stride);
  if (KV_RleBinSeedBorder(background.get(), stack.data(), &count, map.get(), stride32) == 0) {
    // The background never reaches the border: the whole box is filled.
    SKvRleBinObject empty = *background;
    // A copy of the background header with no rows and only the header's size. Its complement is
    // the whole box.
    empty.uiSize = kRleObjectHeaderBytes;
    empty.uiRowCount = 0;
    empty.uiLastRow = kRleObjectHeaderBytes;
    return Complement(empty);
  }
  Flood(*background, stack.data(), count, map.get(), stride32);
  // This keeps the reached background. Complementing it turns every unreached background span,
  // that is each hole, into object.
  KvBlockPtr<SKvRleBinObject> reached(KV_RleBinKeepMarkedRuns(background.get(), map.get(), stride32));
  return reached ? Complement(*reached) : nullptr;
}

}  // namespace

SKvRleBinObject* KV_RleBinComplement(const SKvRleBinObject* obj) {
  if (obj == nullptr) return nullptr;
  // Allocation failures in the builder or vectors come back as null instead of an exception.
  try {
    return Complement(*obj);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

SKvRleBinObject* KV_RleBinFillHoles(const SKvRleBinObject* obj) {
  if (obj == nullptr) return nullptr;
  try {
    return FillHoles(*obj);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Returns whether any of the span's cells is still 0, and when mark is set, sets all of them to 1.
// A span wholly outside the map returns false.
bool KV_RleBinMarkRun(const SKvRleBinSpan* span, uint32_t rowInBox, uint32_t left, uint8_t* map,
                      uint32_t stride, bool mark) {
  uint64_t from = 0, to = 0;
  if (span == nullptr || map == nullptr || !SpanCells(*span, left, stride, &from, &to)) return false;
  uint8_t* cells = map + uint64_t(rowInBox) * stride;
  const bool unmarked = std::find(cells + from, cells + to, 0) != cells + to;
  if (unmarked && mark) std::memset(cells + from, 1, to - from);
  return unmarked;
}

bool KV_RleBinFloodMark(SKvRleBinSpan span, const SKvRleBinSpan* candidate, uint32_t rowInBox,
                        uint32_t left, uint8_t* map, uint32_t stride) {
  if (candidate == nullptr) return false;
  const int64_t x = SignedX(span), cx = SignedX(*candidate);
  // The overlap test is half-open and done in 64 bits. Spans x 0 length 3 and x 3 length 2 touch
  // but share no column, so diagonal neighbours are not linked and the flood stays 4-connected.
  const bool shareColumn = x < cx + candidate->uiLength && cx < x + span.uiLength;
  return shareColumn && KV_RleBinMarkRun(candidate, rowInBox, left, map, stride, true);
}

uint32_t KV_RleBinSeedBorder(const SKvRleBinObject* obj, SKvRleBinFloodEntry* stack, uint32_t* count,
                             uint8_t* map, uint32_t stride) {
  // Null arguments or an empty box seed nothing.
  if (obj == nullptr || stack == nullptr || count == nullptr || map == nullptr || BoxEmpty(*obj))
    return 0;
  uint32_t pushed = 0;
  auto seed = [&](const SKvRleBinRow& row, const SKvRleBinSpan& span) {
    const int64_t r = SignedY(row) - obj->iTop;
    if (r < 0 || r >= int64_t(BoxHeight(*obj))) return;
    if (KV_RleBinMarkRun(&span, uint32_t(r), uint32_t(obj->iLeft), map, stride, true)) {
      Push(stack, count, row.uiY, span);
      ++pushed;
    }
  };
  ForEachObjectRow(*obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
    if (row.uiSpanCount == 0) return true;
    // Every span of the top and bottom rows is a seed. In other rows, only a first span starting
    // at iLeft and a last span ending at iRight count as touching the border.
    const bool edgeRow = SignedY(row) == obj->iTop || SignedY(row) == obj->iBottom;
    for (uint32_t s = 0; s < row.uiSpanCount; ++s) {
      const bool touchesLeft = s == 0 && SignedX(spans[s]) == obj->iLeft;
      const bool touchesRight = s + 1 == row.uiSpanCount &&
                                SignedX(spans[s]) + spans[s].uiLength - 1 == int64_t(obj->iRight);
      if (edgeRow || touchesLeft || touchesRight) seed(row, spans[s]);
    }
    return true;
  });
  // Only newly marked spans are counted. A result of 0 tells the caller the background reaches no
  // border.
  return pushed;
}

void KV_RleBinFloodStep(uint32_t y, SKvRleBinSpan span, SKvRleBinFloodEntry* stack, uint32_t* count,
                        const SKvRleBinObject* obj, uint8_t* map, uint32_t stride) {
  if (obj == nullptr || stack == nullptr || count == nullptr || map == nullptr) return;
  try {
    // The row table is rebuilt on each call. When that allocation fails, stack, count and map are
    // left unchanged.
    FloodStep(RowsByY(*obj), *obj, static_cast<int32_t>(y), span, stack, count, map, stride);
  } catch (const std::bad_alloc&) {
  }
}

SKvRleBinObject* KV_RleBinKeepMarkedRuns(const SKvRleBinObject* obj, const uint8_t* map,
                                         uint32_t stride) {
  // An empty box yields null, not an empty object.
  if (obj == nullptr || map == nullptr || BoxEmpty(*obj)) return nullptr;
  try {
    KvObjectBuilder kept;
    ForEachObjectRow(*obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
      const int64_t r = SignedY(row) - obj->iTop;
      if (r < 0 || r >= int64_t(BoxHeight(*obj))) return true;
      // Each row inside the box is started even when none of its spans are kept. Rows outside the
      // box are dropped.
      kept.StartRow(row.uiY);
      const uint8_t* cells = map + uint64_t(r) * stride;
      for (uint32_t s = 0; s < row.uiSpanCount; ++s) {
        uint64_t from = 0, to = 0;
        if (!SpanCells(spans[s], uint32_t(obj->iLeft), stride, &from, &to)) continue;
        const uint8_t* first = std::find_if(cells + from, cells + to, [](uint8_t c) { return c != 1; });
        // A span is kept when all its cells are 1, or when the first cell that is not 1 is greater
        // than 1. A 0 cell before that drops it, and so does lying wholly outside the map.
        if (first == cells + to || *first > 1) kept.AddSpan(spans[s].uiX, spans[s].uiLength);
      }
      return true;
    });
    return kept.Finish(obj->uiId, obj->uiFlags, obj);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
