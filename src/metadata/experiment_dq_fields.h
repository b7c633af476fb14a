#pragma once

// The stored fields of the device-setup items, in stored order, shared by
// the lite and the variant codecs.

#include <array>
#include <variant>

#include "metadata/experiment_dq.h"

namespace kv::detail {

template <typename Item>
using DQMember = std::variant<bool Item::*, int32_t Item::*, uint32_t Item::*, double Item::*,
                              wchar_t (Item::*)[256], CKvStringW Item::*, CKvByteArray Item::*>;

template <typename Item>
struct DQField {
  const wchar_t* key;
  DQMember<Item> member;
  double liteDefault;  // numeric fields missing from the lite form
};

const std::array<DQField<SKvDQSetupInput>, 25>& DQInputFields();
const std::array<DQField<SKvDQSetupOutput>, 24>& DQOutputFields();

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace kv::detail
