/*
 * Serves the named palettes and one replaceable current palette. The named tables are built at
 * compile time from key lists into kTables, with their names in kNames at the same index, so these
 * two arrays and the header's list must keep one order. Lookups take a palette index and fall back
 * to grey when it is outside the list. IndexOf maps a value within a range of entries onto 0..255
 * before the colour is read and packed. The current palette lives in a function-local static made
 * while the library loads, and is read and replaced whole under its mutex.
 */
#include "lut/palette.h"

#include <cstring>
#include <mutex>

#include "base/fork_locks.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "lut/palette_tables.h"

using namespace kv::detail;

namespace {

constexpr PaletteKey kRainbow[] = {{0, 99, 5, 150},   {20, 63, 27, 174},  {32, 40, 49, 180},
                                   {64, 1, 129, 156}, {128, 74, 210, 34}, {192, 193, 155, 2},
                                   {255, 255, 59, 67}};
constexpr PaletteKey kIron[] = {
    {0, 40, 0, 0}, {120, 199, 0, 0}, {220, 247, 189, 0}, {255, 255, 255, 255}};
constexpr PaletteKey kGreenFire[] = {
    {0, 0, 0, 0}, {63, 0, 153, 153}, {127, 0, 255, 0}, {191, 255, 255, 0}, {255, 255, 255, 255}};
constexpr PaletteKey kGreenFireBlue[] = {
    {0, 0, 0, 0}, {63, 0, 85, 170}, {127, 0, 255, 0}, {191, 255, 255, 0}, {255, 255, 255, 255}};
// Nodes every 8 entries along these keys; white from 248 on.
constexpr PaletteKey kRedFire[] = {{0, 0, 0, 31},      {64, 146, 0, 210},    {128, 240, 79, 0},
                                   {192, 255, 205, 0}, {248, 255, 255, 255}, {255, 255, 255, 255}};
constexpr PaletteKey kRedHot[] = {
    {0, 0, 0, 0}, {88, 255, 3, 0}, {168, 255, 255, 6}, {248, 255, 255, 255}, {255, 255, 255, 255}};
constexpr PaletteKey kMagentaHot[] = {{0, 0, 0, 0},
                                      {63, 102, 0, 102},
                                      {127, 255, 0, 255},
                                      {191, 255, 102, 255},
                                      {255, 255, 255, 255}};
constexpr PaletteKey kBrown[] = {
    {0, 9, 2, 2}, {64, 142, 60, 1}, {128, 188, 101, 13}, {192, 221, 132, 40}, {255, 253, 246, 238}};
constexpr PaletteKey kLemonHot[] = {
    {0, 0, 0, 0}, {83, 248, 170, 0}, {84, 255, 175, 0}, {169, 255, 255, 0}, {255, 255, 255, 255}};
constexpr PaletteKey kYellowPale[] = {{0, 0, 0, 0}, {127, 255, 255, 102}, {255, 255, 255, 204}};
constexpr PaletteKey kRainbowContrast[] = {{0, 0, 0, 255},     {51, 0, 255, 255},
                                           {102, 0, 255, 0},   {153, 255, 255, 0},
                                           {204, 255, 32, 32}, {255, 255, 63, 255}};

// Entry 0 is the grey ramp, entries 1 to 11 are the key lists above interpolated, and entry 12 is
// entry 1's table with its start faded by DarkenedStart.
constexpr PaletteTable kTables[KV_PALETTE_COUNT] = {
    GreyRamp(),
    InterpolateKeys(kRainbow),
    InterpolateKeys(kIron),
    InterpolateKeys(kGreenFire),
    InterpolateKeys(kGreenFireBlue),
    InterpolateKeys(kRedFire),
    InterpolateKeys(kRedHot),
    InterpolateKeys(kMagentaHot),
    InterpolateKeys(kBrown),
    InterpolateKeys(kLemonHot),
    InterpolateKeys(kYellowPale),
    InterpolateKeys(kRainbowContrast),
    DarkenedStart(InterpolateKeys(kRainbow)),
};

constexpr const wchar_t* kNames[KV_PALETTE_COUNT] = {
    L"Default",     L"Rainbow",          L"Iron",        L"Green Fire", L"Green Fire Blue",
    L"Red Fire",    L"Red Hot",          L"Magenta Hot", L"Brown",      L"Lemon Hot",
    L"Yellow Pale", L"Rainbow Contrast", L"Rainbow Dark"};

// The constructor registers the mutex with KeepAcrossFork under its own lock rank before the table
// is used.
struct CurrentPalette {
  CurrentPalette() { kv::detail::KeepAcrossFork(kv::detail::LockRank::kCurrentPalette, lock); }
  std::mutex lock;
  PaletteTable table = GreyRamp();
};

CurrentPalette& Current() {
  static CurrentPalette current;
  return current;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kCurrentPaletteMade = (Current(), true);

// Scales value into 0..255 by 256 / entries: value 1000 of 4096 entries gives 62. The 64-bit
// product cannot overflow, values at or above entries are held at 255, and zero entries reads as
// index 0.
uint32_t IndexOf(uint32_t value, uint32_t entries) {
  if (entries == 0) return 0;
  const uint64_t i = uint64_t{value} * 256 / entries;
  return i > 255 ? 255 : static_cast<uint32_t>(i);
}

// Red, green, blue of entry i (grey outside the list).
void EntryColour(int32_t palette, uint32_t i, uint32_t rgb[3]) {
  const uint8_t* table = KV_PaletteTable(palette);
  // Without a table, each channel is the index itself, which gives grey.
  for (uint32_t c = 0; c < 3; ++c) rgb[c] = table ? table[3 * i + c] : i;
}

}  // namespace

// Nothing is built here, because the tables are already constants.
int KV_PaletteBuild() {
  return KV_OK;
}

uint32_t KV_PaletteCount() {
  return KV_PALETTE_COUNT;
}

int KV_PaletteGetName(CKvStringW& name, uint32_t index) {
  if (index >= KV_PALETTE_COUNT) {
    name.Empty();
    return KV_ERR_INVALID_DATA;
  }
  name = kNames[index];
  return KV_OK;
}

const uint8_t* KV_PaletteTable(int32_t palette) {
  if (palette < 0 || static_cast<uint32_t>(palette) >= KV_PALETTE_COUNT) return nullptr;
  return kTables[palette].data();
}

uint32_t KV_PaletteChannel(int32_t palette, uint32_t entry, uint32_t channel) {
  const uint8_t* table = KV_PaletteTable(palette);
  // The table check comes first, so a palette outside the list answers entry, unclamped, even for
  // a channel above 2.
  if (!table) return entry;
  if (channel > 2) return 0;
  return table[3 * (entry > 255 ? 255 : entry) + channel];
}

uint32_t KV_PaletteColor8(int32_t palette, uint32_t value, uint32_t entries) {
  uint32_t rgb[3];
  EntryColour(palette, IndexOf(value, entries), rgb);
  // Red goes to the highest byte, so bytes 0, 1, 2 read blue, green, red.
  return rgb[2] | rgb[1] << 8 | rgb[0] << 16;
}

uint64_t KV_PaletteColor16(int32_t palette, uint32_t value, uint32_t entries, uint32_t dstEntries) {
  // With 256 destination entries the 8-bit packing is returned, with each colour in 8 bits rather
  // than 16.
  if (dstEntries == 256) return KV_PaletteColor8(palette, value, entries);
  uint32_t rgb[3];
  EntryColour(palette, IndexOf(value, entries), rgb);
  const auto scaled = [dstEntries](uint32_t byte) -> uint64_t {
    // With dstEntries 4096, byte 255 becomes 255 x 4096 / 256 = 4080; any result above 0xFFFF is
    // held there.
    const uint64_t v = uint64_t{byte} * dstEntries / 256;
    return v > 0xFFFF ? 0xFFFF : v;
  };
  return scaled(rgb[2]) | scaled(rgb[1]) << 16 | scaled(rgb[0]) << 32;
}

int KV_PaletteGetCurrent(uint8_t* palette) {
  if (!palette) return KV_ERR_INVALID_DATA;
  CurrentPalette& current = Current();
  std::lock_guard<std::mutex> guard(current.lock);
  // All 768 bytes are copied under the lock, so a concurrent KV_PaletteSetCurrent is never seen
  // half done.
  std::memcpy(palette, current.table.data(), KV_PALETTE_BYTES);
  return KV_OK;
}

int KV_PaletteSetCurrent(const uint8_t* palette) {
  if (!palette) return KV_ERR_INVALID_DATA;
  CurrentPalette& current = Current();
  std::lock_guard<std::mutex> guard(current.lock);
  std::memcpy(current.table.data(), palette, KV_PALETTE_BYTES);
  return KV_OK;
}
