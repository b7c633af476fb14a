#pragma once

// The key/value record that carries loop positions, visible channels,
// playback and view settings between the windows of one document and those
// of related documents. One record is made for one exchange and dropped
// after it.
//
// The typed setters are one overloaded set (key, value); the getters are
// named after the kind they answer (integer, doubleValue, ptr, object), the
// double getter spelled doubleValue since double is a keyword. A getter of a
// key that is absent, or that holds another kind, answers 0, 0.0, null.
// Numbers convert between the integer and double kinds.

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

// Keys; the text of each is its name.
inline constexpr std::string_view kSyncPosT = "kSyncPosT";
inline constexpr std::string_view kSyncPosZ = "kSyncPosZ";
inline constexpr std::string_view kSyncPosXY = "kSyncPosXY";
inline constexpr std::string_view kSyncC = "kSyncC";
inline constexpr std::string_view kSyncPlay = "kSyncPlay";
// kSyncPlayControl holds the playing bar as a std::any of NDControlProtocol*.
inline constexpr std::string_view kSyncPlayControl = "kSyncPlayControl";
inline constexpr std::string_view kSyncViewPos = "kSyncViewPos";
inline constexpr std::string_view kSyncViewRect = "kSyncViewRect";
inline constexpr std::string_view kSyncViewSize = "kSyncViewSize";
inline constexpr std::string_view kSyncViewZoom = "kSyncViewZoom";
inline constexpr std::string_view kSyncBinary = "kSyncBinary";
inline constexpr std::string_view kSyncTileLoop = "kSyncTileLoop";
inline constexpr std::string_view kSyncSliceXY = "kSyncSliceXY";
inline constexpr std::string_view kSyncSliceSize = "kSyncSliceSize";
inline constexpr std::string_view kSyncSliceProjection = "kSyncSliceProjection";
inline constexpr std::string_view kSyncSliceLoop = "kSyncSliceLoop";
inline constexpr std::string_view kSyncVolumeBoxSize = "kSyncVolumeBoxSize";
inline constexpr std::string_view kSyncVolumePos = "kSyncVolumePos";
inline constexpr std::string_view kSyncVolumeVolumeRot = "kSyncVolumeVolumeRot";
inline constexpr std::string_view kSyncVolumeMode = "kSyncVolumeMode";
inline constexpr std::string_view kSyncVolumeFlags = "kSyncVolumeFlags";

class SynchroData {
 public:
  void set(std::string_view key, int32_t integer);
  void set(std::string_view key, double value);
  // The pointer is stored as it is: the pointee is neither copied nor owned.
  void set(std::string_view key, const void* ptr);
  // Any value object (a point, a rectangle, an array of numbers, a control).
  void set(std::string_view key, std::any object);

  bool has(std::string_view key) const;
  int32_t integer(std::string_view key) const;
  double doubleValue(std::string_view key) const;
  const void* ptr(std::string_view key) const;
  // The stored object, or null.
  const std::any* object(std::string_view key) const;

 private:
  using Value = std::variant<int32_t, double, const void*, std::any>;
  const Value* Find(std::string_view key) const;

  std::map<std::string, Value, std::less<>> m_data;
};
