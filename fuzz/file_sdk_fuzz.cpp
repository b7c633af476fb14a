// Opens arbitrary bytes as a ".nd2" file through the file SDK and asks every
// reading entry: descriptions, frames, events, positions, binary layers and
// custom data; then sets an item, which closing writes back into the file.
// When closing reports success, the file is opened again: the item must read
// as written, and every frame and item read before must read the same. When
// it fails, the file must hold the bytes it held.
//
// Bytes after the last kStepsTag are not part of the file but steps around
// the handle: what lies at the journal path ("<file>.endmeta") when the file
// is opened, and changes made to the file from outside after the open,
// before the reads or before the close (cut, overwritten, extended, removed,
// replaced). A link to the file at the journal path is no journal: without a
// change, the close leaves it as it was. After a change, a close
// that fails must leave the file exactly as the change left it, and one that
// wrote the item back must leave a file that opens with it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sdk/kv_file_sdk.h"

namespace {

// Frames larger than this are left unread: valid attributes may describe
// frames of gigabytes, which is no finding.
constexpr uint64_t kMaxFrameBytes = 16u << 20;
constexpr wchar_t kNoteName[] = L"FuzzNote";
constexpr uint8_t kNote[] = {1, 2, 3};
constexpr std::string_view kStepsTag = "#kv-steps#";

using Bytes = std::vector<uint8_t>;

// What a handle read: attributes, the frames that read (empty where one
// failed) and the custom-data items by name.
struct ReadBack {
  bool attributes = false;
  SKvAttributesDesc a{};
  std::vector<Bytes> frames;
  std::map<std::wstring, Bytes> items;
};

// A broken promise of the write-back: the fuzzer reports it as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string& TempPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/kv_sdk_fuzz_" + std::to_string(getpid()) +
           ".nd2";
  }();
  return path;
}

enum StepKind : uint32_t { kJournal, kCut, kOverwrite, kAppend, kRemove, kReplace, kStepKinds };

// One step: its kind, a choice among its variants, a length or offset, and
// bytes to write; a change comes before the reads or before the close.
struct Step {
  StepKind kind = kJournal;
  bool beforeReads = false;
  uint32_t choice = 0;
  uint32_t word = 0;
  Bytes bytes;
};

// The steps' bytes taken in order; zeros once they run out.
class StepReader {
 public:
  StepReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  std::vector<Step> All() {
    std::vector<Step> steps;
    while (steps.size() < 16 && m_at < m_size) {
      Step step{};
      step.kind = StepKind(Byte() % kStepKinds);
      if (step.kind != kJournal) step.beforeReads = Byte() % 2 == 1;
      if (step.kind == kJournal) {
        step.choice = Byte() % 7;
        if (step.choice == 5) step.bytes = Take(Byte() | uint32_t{Byte()} << 8);
      } else if (step.kind == kCut) {
        step.word = Word();
      } else if (step.kind == kOverwrite) {
        step.word = Word();
        step.bytes = Take(1 + Byte() % 32);
      } else if (step.kind == kAppend) {
        step.bytes = Take(1 + Byte());
      }
      steps.push_back(std::move(step));
    }
    return steps;
  }

 private:
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Word() { return Byte() | uint32_t{Byte()} << 8 | uint32_t{Byte()} << 16; }
  Bytes Take(size_t count) {
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = Byte();
    return bytes;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The file's bytes, or nothing when it cannot be read.
std::optional<Bytes> FileBytes(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  Bytes bytes;
  uint8_t buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes, const char* mode) {
  FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string JournalPath(const std::string& path) {
  return path + ".endmeta";
}

void RemoveJournal(const std::string& path) {
  const std::string journal = JournalPath(path);
  if (std::remove(journal.c_str()) != 0) rmdir(journal.c_str());
}

// What a journal step puts at the journal path in place of what an earlier
// step put there: a FIFO, links to a device, to nothing and to the file
// itself (a symbolic and a hard one), a folder, or journal bytes.
void PlaceJournal(const Step& step, const std::string& path) {
  RemoveJournal(path);
  const std::string journal = JournalPath(path);
  switch (step.choice) {
    case 0:
      mkfifo(journal.c_str(), 0600);
      break;
    case 1:
      symlink("/dev/zero", journal.c_str());
      break;
    case 2:
      symlink((journal + ".missing").c_str(), journal.c_str());
      break;
    case 3:
      symlink(path.c_str(), journal.c_str());
      break;
    case 4:
      mkdir(journal.c_str(), 0700);
      break;
    case 6:
      link(path.c_str(), journal.c_str());
      break;
    default:
      WriteBytes(journal, step.bytes, "wb");
      break;
  }
}

// Whether the last journal step put a link to the file at the journal path:
// that is no journal, and no handle may change or remove it.
bool LinksJournalToTheFile(const std::vector<Step>& steps) {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    if (step->kind == kJournal) return step->choice == 3 || step->choice == 6;
  return false;
}

// What is at the journal path itself, a link not followed: which file, and
// of what kind.
std::optional<std::tuple<dev_t, ino_t, mode_t>> JournalEntry(const std::string& path) {
  struct stat st;
  if (lstat(JournalPath(path).c_str(), &st) != 0) return std::nullopt;
  return std::tuple{st.st_dev, st.st_ino, st.st_mode};
}

// A change made to the file from outside while a handle holds it.
void ChangeFile(const Step& step, const std::string& path) {
  const uint64_t size = FileBytes(path).value_or(Bytes()).size();
  switch (step.kind) {
    case kCut:
      truncate(path.c_str(), off_t(step.word % (size + 65)));
      break;
    case kOverwrite: {
      FILE* file = std::fopen(path.c_str(), "r+b");
      if (file == nullptr) return;
      if (std::fseek(file, long(step.word % (size + 1)), SEEK_SET) == 0)
        std::fwrite(step.bytes.data(), 1, step.bytes.size(), file);
      std::fclose(file);
      break;
    }
    case kAppend:
      WriteBytes(path, step.bytes, "ab");
      break;
    case kRemove:
      std::remove(path.c_str());
      break;
    default: {
      // The same bytes in a new file renamed over the old one.
      const std::optional<Bytes> bytes = FileBytes(path);
      if (!bytes) return;
      const std::string fresh = path + ".new";
      WriteBytes(fresh, *bytes, "wb");
      std::rename(fresh.c_str(), path.c_str());
      break;
    }
  }
}

// Makes the changes of one moment; true when there was any.
bool ChangeFileAt(const std::vector<Step>& steps, bool beforeReads, const std::string& path) {
  bool changed = false;
  for (const Step& step : steps)
    if (step.kind != kJournal && step.beforeReads == beforeReads) {
      ChangeFile(step, path);
      changed = true;
    }
  return changed;
}

void ReadFrames(int32_t handle, const SKvAttributesDesc& a, ReadBack* back) {
  SKvPictureDesc picture{};
  if (uint64_t{a.uiWidth} * a.uiHeight * a.uiComp * 4 > kMaxFrameBytes) return;
  if (FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) == 0) return;
  SKvFrameInfoDesc info{};
  // A 2 x 2 window of samples of up to 4 bytes.
  const uint32_t scaledRow = 2 * a.uiComp * 4;
  std::vector<uint8_t> scaled(2 * uint64_t{scaledRow});
  const uint32_t frames = a.uiSequenceCount < 8 ? a.uiSequenceCount : 8;
  for (uint32_t seq = 0; seq < frames; ++seq) {
    const auto* pixels = static_cast<const uint8_t*>(picture.pImageData);
    back->frames.push_back(FileGetImage(handle, seq, &picture, &info) == 0
                               ? Bytes(pixels, pixels + picture.uiSize)
                               : Bytes());
    FileGetScaledImage(handle, seq, 3, 2, 1, 0, 2, 2, scaled.data(), scaledRow, 0, &info);
  }
  FileFreePicture(&picture);

  SKvPictureDesc ids{};
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  FileGetBinaryLayersDesc(handle, layers.get());
  if (layers->uiCount == 0 || FileAllocPicture(&ids, a.uiWidth, a.uiHeight, 32, 1) == 0) return;
  for (uint32_t layer = 0; layer < layers->uiCount && layer < 4; ++layer)
    for (uint32_t seq = 0; seq < frames && seq < 4; ++seq)
      FileGetBinaryLayer(handle, seq, layer, &ids);
  FileFreePicture(&ids);
}

void ReadDescriptions(int32_t handle) {
  auto metadata = std::make_unique<SKvMetadataDesc>();
  FileGetMetadataDesc(handle, metadata.get());
  SKvExperimentDesc loops{};
  if (FileGetExperimentDesc(handle, &loops) == 0) {
    uint32_t pos[8];
    LoopPosFromSeqIndex(&loops, 5, pos);
    SeqIndexFromLoopPos(&loops, pos);
  }
  auto text = std::make_unique<SKvTextInfoDesc>();
  FileGetTextInfoDesc(handle, text.get());
  auto event = std::make_unique<SKvEventDesc>();
  int32_t id = 0;
  for (int i = 0; i < 64 && FileGetEventDesc(handle, &id, event.get()) == 0; ++i) {
  }
  uint32_t x = 0, y = 0;
  double overlap = 0;
  FileGetLargeImageDesc(handle, &x, &y, &overlap);
  wchar_t name[KV_SDK_POSITION_NAME_CHARS];
  for (uint32_t i = 0; i < 4; ++i) FileGetPositionName(handle, i, name);
}

void ReadCustomData(int32_t handle, ReadBack* back) {
  const int64_t namesSize = FileGetCustomDataNames(handle, nullptr);
  if (namesSize > 0 && namesSize <= int64_t{kMaxFrameBytes}) {
    std::vector<uint8_t> names(static_cast<size_t>(namesSize));
    FileGetCustomDataNames(handle, names.data());
  }
  auto list = std::make_unique<SKvCustomDataListDesc>();
  std::vector<uint8_t> room(32 * 64);
  for (uint32_t i = 0; i < KV_SDK_MAX_CUSTOM_DATA; ++i) {
    list->sItem[i].pData = room.data() + 64 * i;
    list->sItem[i].uiSize = 64;
  }
  if (FileGetCustomDataList(handle, list.get()) >= -8) {
    for (uint32_t i = 0; i < list->uiCount && i < KV_SDK_MAX_CUSTOM_DATA; ++i) {
      const wchar_t* item = list->sItem[i].wsName;
      const uint64_t size = FileGetCustomData(handle, item, nullptr);
      if (size <= kMaxFrameBytes) {
        Bytes bytes(size + 1);
        FileGetCustomData(handle, item, bytes.data());
        bytes.pop_back();
        // Longer names come cut: they name no item.
        if (std::wcslen(item) + 1 < std::size(list->sItem[i].wsName))
          back->items[item] = std::move(bytes);
      }
      double d;
      uint32_t u;
      wchar_t text[KV_SDK_CUSTOM_STRING_CHARS];
      FileGetCustomDataDouble(handle, item, 1, &d);
      FileGetCustomDataUInt(handle, item, 0, &u);
      FileGetCustomDataString(handle, item, 0, text);
    }
  }
}

ReadBack ReadAll(int32_t handle) {
  ReadBack back;
  back.attributes = FileGetAttributesDesc(handle, &back.a) == 0;
  if (back.attributes) ReadFrames(handle, back.a, &back);
  ReadDescriptions(handle);
  ReadCustomData(handle, &back);
  return back;
}

// The cached item of that name, as the handle gives it.
Bytes ItemOf(int32_t handle, const wchar_t* name) {
  const uint64_t size = FileGetCustomData(handle, name, nullptr);
  if (size > kMaxFrameBytes) return Bytes(1, 0xEE);
  Bytes bytes(size + 1);
  FileGetCustomData(handle, name, bytes.data());
  bytes.pop_back();
  return bytes;
}

// noted: whether the handle took the note (files of other formats than
// ND2 take no items back).
void CheckWrittenBack(const std::wstring& path, const ReadBack& before, bool noted) {
  const int32_t handle = FileOpenForReading(path.c_str());
  Require(handle >= 0);
  const ReadBack after = ReadAll(handle);
  if (noted) Require(ItemOf(handle, kNoteName) == Bytes(std::begin(kNote), std::end(kNote)));
  for (const auto& [name, bytes] : before.items)
    Require(name == kNoteName || ItemOf(handle, name.c_str()) == bytes);
  FileClose(handle);
  Require(after.attributes == before.attributes);
  if (!before.attributes) return;
  Require(std::memcmp(&after.a, &before.a, sizeof after.a) == 0);
  Require(after.frames == before.frames);
}

// A file changed from outside that took the item back opens with it.
void CheckNoteKept(const std::wstring& path) {
  const int32_t handle = FileOpenForReading(path.c_str());
  Require(handle >= 0);
  Require(ItemOf(handle, kNoteName) == Bytes(std::begin(kNote), std::end(kNote)));
  FileClose(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t tag = input.rfind(kStepsTag);
  const size_t fileSize = tag == std::string_view::npos ? size : tag;
  const size_t stepsAt = tag == std::string_view::npos ? size : tag + kStepsTag.size();
  const std::vector<Step> steps = StepReader(data + stepsAt, size - stepsAt).All();

  const std::string& path = TempPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, fileSize, file) == fileSize;
  std::fclose(file);
  if (!written) return 0;
  for (const Step& step : steps)
    if (step.kind == kJournal) PlaceJournal(step, path);
  const bool linkedJournal = LinksJournalToTheFile(steps);
  const auto journalEntry = JournalEntry(path);
  const std::wstring wide(path.begin(), path.end());
  const int32_t handle = FileOpenForReading(wide.c_str());
  if (handle >= 0) {
    const bool changedEarly = ChangeFileAt(steps, true, path);
    const ReadBack before = ReadAll(handle);
    const bool noted = FileSetCustomData(handle, kNoteName, kNote, sizeof kNote) == 0;
    const bool changed = ChangeFileAt(steps, false, path) || changedEarly;
    const std::optional<Bytes> atClose = FileBytes(path);
    if (FileClose(handle) != 0)
      Require(FileBytes(path) == atClose);
    else if (!changed)
      CheckWrittenBack(wide, before, noted);
    else if (noted)
      CheckNoteKept(wide);
    if (linkedJournal && !changed) Require(JournalEntry(path) == journalEntry);
  }
  std::remove(path.c_str());
  RemoveJournal(path);
  return 0;
}
