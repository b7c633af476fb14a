#include "jp2/j2k_codec.h"

#include <atomic>

#include "jp2/opj_codec.h"

namespace {

class OpjCodec final : public IKvJ2kCodec {
 public:
  std::unique_ptr<IKvJ2kDecoder> create_decoder() override {
    return kv::detail::CreateOpjDecoder();
  }
  std::unique_ptr<IKvJ2kEncoder> create_encoder() override {
    return kv::detail::CreateOpjEncoder();
  }
};

std::atomic<IKvJ2kCodec*> g_replacement{nullptr};

}  // namespace

IKvJ2kCodec* KV_GetJ2kCodec() {
  static OpjCodec openjpeg;
  IKvJ2kCodec* replacement = g_replacement.load();
  return replacement != nullptr ? replacement : &openjpeg;
}

void KV_SetJ2kCodec(IKvJ2kCodec* codec) {
  g_replacement.store(codec);
}
