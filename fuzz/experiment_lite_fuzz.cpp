// Feeds arbitrary bytes to the lite-variant reader of the experiment tree,
// then copies the tree read and writes it again, as the readers of version 3
// ND2 files and their callers do.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/lite_variant.h"
#include "base/memory.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"

namespace {

void Load(CKvLiteVariantR& r, const uint8_t* data, size_t size) {
  void* block = size ? KV_Alloc(0, size) : nullptr;
  if (block) std::memcpy(block, data, size);
  r.Attach(block, block ? size : 0, block ? size : 0);
}

void Exercise(SKvExperiment* level) {
  SKvExperiment* copy = nullptr;
  KV_ExpClone(&copy, level, true);
  CKvLiteVariantW writer;
  KV_ExperimentToLiteRecord(&writer, copy);
  CKvLiteVariantR again;
  writer.DetachToReader(again);
  SKvExperiment* reread = nullptr;
  if (KV_ExpCreate(&reread) == 0) KV_ExperimentFromLiteRecord(reread, &again);
  KV_ExpDelete(reread);
  KV_ExpDelete(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvLiteVariantR reader;
  Load(reader, data, size);
  SKvExperiment* level = nullptr;
  if (KV_ExpCreate(&level) != 0) return 0;
  if (KV_ExperimentFromLiteRecord(level, &reader) == 0) Exercise(level);
  // The same bytes read as the content of a level, and read again into the
  // level already filled.
  reader.Rewind();
  if (reader.EnterLevel(nullptr) == 0) {
    KV_ExperimentFromLiteVariant(level, &reader);
    Exercise(level);
  }
  KV_ExpDelete(level);
  return 0;
}
