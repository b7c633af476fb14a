/*
 * Adds a format, derived from the library's ND2 format, with its own ID and the ".counted"
 * extension. Its OpenInputFile wraps the opened container in CountingReader, a version 3 reader
 * that bumps one process-wide counter on each GetImage before delegating to the base reader.
 * StartCountingPlaneReads registers the format and zeroes the counter, and CountedPlaneReads reads
 * the counter back.
 */
#include "support/counting_nd2_format.h"

#include <atomic>
#include <memory>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "nd2/class_factory.h"
#include "nd2/file_chunker.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "nd2/nd2_input_file_v03.h"

namespace kvtest {

namespace {

// Atomic, so the count stays whole if planes are read from more than one thread.
std::atomic<int> g_planeReads{0};

class CountingReader final : public CKvND2InputFile_V03 {
 public:
  using CKvND2InputFile_V03::CKvND2InputFile_V03;
  int GetImage(uint32_t seq, void* dst) override {
    ++g_planeReads;
    return CKvND2InputFile_V03::GetImage(seq, dst);
  }
};

class CountingFormat final : public CKvImageFormatND2 {
 public:
  int GetFormatID(CKvStringA* out) override {
    *out = "NDIMX-counted";
    return KV_OK;
  }
  int GetFileExtensions(CKvStringW* out) override {
    *out = L".counted";
    return KV_OK;
  }
  int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) override {
    *out = nullptr;
    CKvFileChunker container;
    CKvStringA version;
    // When the container fails to open, it is finalized here and out stays null.
    if (container.OpenFile(path.GetString(), true, false, &version) != KV_OK) {
      container.Finalize();
      return KV_ERR_INVALID_DATA;
    }
    auto* reader = new CountingReader(container, std::make_unique<CKvImageFormatND2>());
    // The reference taken here is the one passed to the caller through out.
    reader->AddRef();
    *out = reader;
    return KV_OK;
  }
};

}  // namespace

void StartCountingPlaneReads() {
  // Static, so the object handed to the manager lives for the whole process.
  static CountingFormat format;
  InitLibraryAndRecordTemplates();
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  // Registered already after the first call: the manager refuses it again.
  if (manager != nullptr) manager->RegisterFormat(&format, nullptr);
  // Reset on every call, including calls after the first registration.
  g_planeReads = 0;
}

int CountedPlaneReads() {
  return g_planeReads;
}

}  // namespace kvtest
