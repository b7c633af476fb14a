#pragma once

#include <memory>

#include "jp2/j2k_codec.h"

namespace kv::detail {

// The OpenJPEG implementations of the codec interface.
std::unique_ptr<IKvJ2kDecoder> CreateOpjDecoder();
std::unique_ptr<IKvJ2kEncoder> CreateOpjEncoder();

}  // namespace kv::detail
