/*
 * Tests wire a FakeLayerReader and a FakeLayerWriter to the same FakeLayerStore, so writes show up
 * in later reads. Tests also fill or inspect the store's maps directly and plant failures there.
 * Neither object owns the store, which must outlive both.
 */
#pragma once

// A reader and a writer that hold only custom data in memory, for the
// binary-layer list and per-sequence layer data, with failures on request.
// Every other operation answers -2.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "nd2/image_file.h"

namespace kvtest {

// Shared state of one reader and writer pair, filled and inspected by the tests directly.
struct FakeLayerStore {
  // Variants by name, as written by SetCustomDataVar and read by GetCustomDataVar.
  std::map<std::wstring, CKvVariant> variants;
  // Per-sequence bytes keyed by name and sequence number.
  std::map<std::pair<std::wstring, uint32_t>, std::vector<uint8_t>> sequences;
  // Reads of these sequences fail with the code (after writing a byte).
  std::map<uint32_t, int> failingReads;
  // Writes of these sequences fail with the code.
  std::map<uint32_t, int> failingWrites;
  // Any value other than 0 makes every SetCustomDataVar call fail with it.
  int variantWriteResult = 0;
};

// Only GetCustomDataSeq and GetCustomDataVar do real work; the other reads answer -2.
class FakeLayerReader final : public IKvInputImageFile {
 public:
  explicit FakeLayerReader(FakeLayerStore& store) : m_store(store) {}
  // No reference counting: AddRef and Release always return 1 and nothing is freed, so the test's
  // own object stays alive.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return -2; }
  int GetImageAttributes(SKvImageAttributes*) override { return -2; }
  int GetExperiment(SKvExperiment*) override { return -2; }
  int GetPictureMetadata(uint32_t, SKvPictureMetadata*) override { return -2; }
  // Plain custom data is not supported; only the per-sequence and variant forms are.
  int GetCustomData(const wchar_t*, CKvByteArray*) override { return -2; }
  int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) override;
  int GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) override { return -2; }
  int GetCustomDataVar(const wchar_t* name, CKvVariant* out) override;
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override { return -2; }
  int GetTextInfo(SKvImageTextInfo*) override { return -2; }
  int GetBinaryImage(void*) override { return -2; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return -2;
  }
  int GetEvents(SKvExperimentRecord*) override { return -2; }

 private:
  // A reference, not a copy, so the test sees what the reader reads.
  FakeLayerStore& m_store;
};

// Only SetCustomDataSeq and SetCustomDataVar store anything.
class FakeLayerWriter final : public IKvOutputImageFile {
 public:
  explicit FakeLayerWriter(FakeLayerStore& store) : m_store(store) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Finalize succeeds with nothing to do, so a caller that finalizes does not fail on it.
  int Finalize() override { return 0; }
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int SetImageAttributes(const SKvImageAttributes*) override { return -2; }
  int SetExperiment(const SKvExperiment*) override { return -2; }
  int SetPictureMetadata(uint32_t, const SKvPictureMetadata*, intptr_t) override { return -2; }
  int SetCustomData(const wchar_t*, const void*, uint64_t) override { return -2; }
  int FlushData(uint32_t, const void*) override { return -2; }
  int SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data, uint64_t size) override;
  int CreateInputFile(int32_t, IKvInputImageFile**, void*) override { return -2; }
  int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) override;
  int SetTextInfo(const SKvImageTextInfo*) override { return -2; }
  int SetAcqTime(double) override { return -2; }
  int SetEvents(const SKvExperimentRecord*) override { return -2; }

 private:
  FakeLayerStore& m_store;
};

}  // namespace kvtest
