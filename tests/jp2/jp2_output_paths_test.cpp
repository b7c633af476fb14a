#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "base/variant.h"
#include "jp2/jp2_error.h"
#include "metadata/event_record.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_io.h"
#include "support/child_process.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
#include "support/nd2_fixture.h"
#include "support/path_state.h"
#include "support/test_paths.h"
#include "support/unprivileged_user.h"

// What the JPEG 2000 writers do with what they find at their path: a file
// the user may not write, a symbolic link, a file that came to a path that
// was free. Whatever they refuse stays as it was, and no journal shows
// metadata that was not stored.

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::NewWriter;
using kvtest::PathState;
using kvtest::StateOf;

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Where a link leads, read from the link itself.
std::string LinkTarget(const std::string& link) {
  return std::filesystem::read_symlink(link).string();
}

class Jp2WriterPaths : public kvtest::Jp2SmallFramesTest {
 protected:
  struct Kind {
    IKvImageFormat* format;
    const char* name;
  };
  std::vector<Kind> Kinds() { return {{&nd, "nd"}, {&jp2, "jp2"}}; }

  // The sample id a reader of path reports; "-" when it does not open.
  std::wstring SampleId(IKvImageFormat& format, const std::string& path) {
    IKvInputImageFile* reader = nullptr;
    if (format.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader) != KV_OK) return L"-";
    SKvImageTextInfo info;
    EXPECT_EQ(reader->GetTextInfo(&info), KV_OK);
    reader->Release();
    return info.sSampleID.GetString();
  }

  // A new file at path: two frames with their metadata and sample id.
  void WriteFile(IKvImageFormat& format, const std::string& path, const wchar_t* sampleId) {
    kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
    acq.info.sSampleID = sampleId;
    ASSERT_EQ(kvtest::WriteJp2Acquisition(format, path, acq), KV_OK);
  }

  // Frames for path through a writer made on format, then Finalize; the
  // first frame's result, and Finalize's.
  std::vector<int> WriteFrames(IKvImageFormat& format, const std::string& path) {
    const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
    auto writer = NewWriter(&format, CKvStringW(kvtest::Wide(path).c_str()));
    EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
    const int first = writer->FlushData(0, kvtest::TestFrame(a, 0).data());
    return {first, writer->Finalize()};
  }

  // A metadata update of path; Finalize's result.
  int Relabel(IKvImageFormat& format, const std::string& path, const wchar_t* sampleId) {
    auto writer = NewWriter(&format, CKvStringW(kvtest::Wide(path).c_str()));
    SKvImageTextInfo info;
    info.sSampleID = sampleId;
    EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
    return writer->Finalize();
  }
};

// A user who may not write the file is refused when the writer is made, by
// both formats: an ND writer would otherwise journal metadata beside the
// file that readers then report. An update that fails to write (here: the
// file made read-only after the writer was made) leaves the file and no
// journal.
TEST_F(Jp2WriterPaths, AFileTheUserMayNotWriteIsLeftAsItWasWithoutAJournal) {
  kvtest::UnprivilegedUser::OpenToEveryone(dir.path());
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove(target);
    WriteFile(*kind.format, target, L"before");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    const Bytes before = kvtest::ReadFileBytes(target);
    {
      kvtest::UnprivilegedUser user;
      if (!user.Holds()) GTEST_SKIP() << "root's ids cannot be given up here";
      IKvOutputImageFile* writer = nullptr;
      EXPECT_EQ(kind.format->CreateOutputFile(CKvStringW(Path().c_str()), &writer),
                KV_ERR_NOT_WRITABLE);
      EXPECT_EQ(writer, nullptr);

      // The user's own file, writable when the writer is made.
      const std::string own = dir.file("own.jp2");
      WriteFile(*kind.format, own, L"before");
      const Bytes ownBefore = kvtest::ReadFileBytes(own);
      ASSERT_EQ(kind.format->CreateOutputFile(CKvStringW(kvtest::Wide(own).c_str()), &writer),
                KV_OK);
      SKvImageTextInfo info;
      info.sSampleID = L"after";
      EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
      ASSERT_EQ(chmod(own.c_str(), 0444), 0);
      EXPECT_NE(writer->Finalize(), KV_OK);
      writer->Release();
      EXPECT_EQ(kvtest::ReadFileBytes(own), ownBefore);
      EXPECT_EQ(SampleId(*kind.format, own), L"before");
      std::filesystem::remove(own);
    }
    EXPECT_EQ(kvtest::ReadFileBytes(target), before);
    EXPECT_EQ(SampleId(*kind.format, target), L"before");
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"scan.jp2"});
  }
}

// A link to a file is written through: frames replace the file it leads
// to, an update rewrites it, and the link stays.
TEST_F(Jp2WriterPaths, ALinkToAFileIsWrittenThroughAndKept) {
  const std::string real = dir.file("real.jp2");
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove(target);
    WriteFile(*kind.format, real, L"first");
    std::filesystem::create_symlink("real.jp2", target);
    EXPECT_EQ(WriteFrames(*kind.format, target), (std::vector<int>{KV_OK, KV_OK}));
    EXPECT_EQ(LinkTarget(target), "real.jp2");
    EXPECT_EQ(kvtest::DecodeCodestream(real, nullptr, 0).size(), 1u);
    EXPECT_EQ(Relabel(*kind.format, target, L"through the link"), KV_OK);
    EXPECT_EQ(LinkTarget(target), "real.jp2");
    EXPECT_EQ(SampleId(*kind.format, real), L"through the link");
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"real.jp2", "scan.jp2"}));
  }
}

// A link that leads to no file is refused by the formats, and by a writer
// made without them when its first frame or its update would write: it is
// neither replaced by a file nor given a target.
TEST_F(Jp2WriterPaths, ALinkThatLeadsNowhereIsRefusedAndKept) {
  struct Link {
    const char* name;
    const char* to;
  };
  const Link links[] = {{"dangling", "missing.jp2"}, {"looping", "scan.jp2"}};
  for (const Kind& kind : Kinds())
    for (const Link& link : links) {
      SCOPED_TRACE(std::string(kind.name) + ", " + link.name);
      std::filesystem::remove(target);
      std::filesystem::create_symlink(link.to, target);
      IKvOutputImageFile* writer = nullptr;
      EXPECT_EQ(kind.format->CreateOutputFile(CKvStringW(Path().c_str()), &writer),
                KV_ERR_NOT_WRITABLE);
      EXPECT_EQ(writer, nullptr);
      EXPECT_EQ(WriteFrames(*kind.format, target),
                (std::vector<int>{KV_ERR_NOT_WRITABLE, KV_ERR_JP2_NO_CODESTREAM}));
      EXPECT_NE(Relabel(*kind.format, target, L"nowhere"), KV_OK);
      EXPECT_EQ(LinkTarget(target), link.to);
      EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"scan.jp2"});
    }
}

// What is at the journal's path may be no file: a FIFO, a link to a device,
// a link that leads nowhere. The journal is then not written (no open waits
// on the FIFO, nothing is made at the link's end, nothing is read from the
// device) and, being only a protection, fails no setter: every setter
// answers 0 and Finalize stores its value, in a new file and in an update.
// What was at the journal's path stays.
TEST_F(Jp2WriterPaths, AJournalPathThatIsNoFileFailsNoSetterAndIsLeftAlone) {
  const auto fifo = [](const std::string& p) { return mkfifo(p.c_str(), 0600); };
  const auto device = [](const std::string& p) { return symlink("/dev/zero", p.c_str()); };
  const auto dangling = [](const std::string& p) { return symlink("missing.endmeta", p.c_str()); };
  const struct {
    const char* name;
    int (*make)(const std::string& path);
  } kinds[] = {{"fifo", fifo}, {"link to a device", device}, {"dangling link", dangling}};
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  for (const auto& kind : kinds)
    for (const bool update : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (update ? ", update" : ", new file"));
      std::filesystem::remove(target);
      std::filesystem::remove(journal);
      if (update) WriteFile(nd, target, L"before");
      ASSERT_EQ(kind.make(journal), 0);
      const std::filesystem::file_status made = std::filesystem::symlink_status(journal);
      auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
      if (!update) {
        EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
      }
      SKvImageTextInfo info;
      info.sSampleID = L"kept";
      EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
      EXPECT_EQ(writer->SetAcqTime(1234.5), KV_OK);
      EXPECT_EQ(writer->SetCalibration(1, true, CKvStringW(L"lens"), 0.25, 1.0), KV_OK);
      const CKvVariant note(7.5, CKvStringW(L"Note"));
      EXPECT_EQ(writer->SetCustomDataVar(L"Note", &note), KV_OK);
      EXPECT_EQ(writer->SetCustomDataVarSeq(L"Step", 1, &note), KV_OK);
      EXPECT_EQ(writer->SetReportObjects(CKvStringW(L"<objects/>")), KV_OK);
      EXPECT_EQ(writer->SetReportObjectsSeq(1, CKvStringW(L"<objects/>")), KV_OK);
      SKvExperimentRecord events;
      EXPECT_EQ(writer->SetEvents(&events), KV_OK);
      if (!update) {
        EXPECT_EQ(writer->FlushData(0, kvtest::TestFrame(a, 0).data()), KV_OK);
        EXPECT_EQ(writer->FlushData(1, kvtest::TestFrame(a, 1).data()), KV_OK);
      }
      EXPECT_EQ(writer->Finalize(), KV_OK);
      writer.reset();

      IKvInputImageFile* reader = nullptr;
      ASSERT_EQ(nd.OpenInputFile(CKvStringW(Path().c_str()), &reader), KV_OK);
      SKvImageTextInfo text;
      EXPECT_EQ(reader->GetTextInfo(&text), KV_OK);
      EXPECT_EQ(std::wstring(text.sSampleID.GetString()), L"kept");
      SKvPictureMetadata first;
      SKvPictureMetadata second;
      EXPECT_EQ(reader->GetPictureMetadata(0, &first), KV_OK);
      EXPECT_EQ(reader->GetPictureMetadata(1, &second), KV_OK);
      EXPECT_EQ(first.dTimeAbsolute, 1234.5);
      EXPECT_EQ(second.dCalibration, 0.25);
      CKvVariant stored;
      EXPECT_EQ(reader->GetCustomDataVar(L"Note", &stored), KV_OK);
      EXPECT_EQ(stored.GetDouble(), 7.5);
      EXPECT_EQ(reader->GetCustomDataVarSeq(L"Step", 1, &stored), KV_OK);
      EXPECT_EQ(stored.GetDouble(), 7.5);
      reader->Release();

      EXPECT_EQ(std::filesystem::symlink_status(journal).type(), made.type());
      EXPECT_FALSE(std::filesystem::exists(dir.file("missing.endmeta")));
      EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"scan.jp2", "scan.jp2.endmeta"}));
    }
}

// A writer made where nothing was makes a new file and never replaces one
// put at its path since: before its first frame begins, or while that
// frame is being coded (the progress callback puts it there).
TEST_F(Jp2WriterPaths, AFileThatCameToAFreePathIsNotReplaced) {
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  const Bytes frame = kvtest::TestFrame(a, 0);
  const Bytes other = {'o', 't', 'h', 'e', 'r'};
  struct Arrival {
    const char* name;
    bool duringFrame;
  };
  for (const Kind& kind : Kinds())
    for (const Arrival arrival : {Arrival{"before the frame", false}, Arrival{"during it", true}}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + arrival.name);
      std::filesystem::remove(target);
      auto writer = NewWriter(kind.format, CKvStringW(Path().c_str()));
      ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
      struct Context {
        const std::string* path;
        const Bytes* bytes;
      } context{&target, &other};
      const auto arrive = [](double, void* user) {
        const auto* c = static_cast<const Context*>(user);
        if (!std::filesystem::exists(*c->path)) kvtest::WriteFileBytes(*c->path, *c->bytes);
        return false;
      };
      if (!arrival.duringFrame) kvtest::WriteFileBytes(target, other);
      EXPECT_EQ(writer->FlushData(0, frame.data(), arrive, &context), KV_ERR_NOT_WRITABLE);
      EXPECT_EQ(writer->Finalize(), KV_ERR_JP2_NO_CODESTREAM);
      writer.reset();
      EXPECT_EQ(kvtest::ReadFileBytes(target), other);
      EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"scan.jp2"});
    }
}

// A writer made where nothing was, that holds no frame, made no file: a
// JPEG 2000 file another program puts at the path stays byte for byte,
// whatever the writer was told to store, and neither Finalize nor the
// repair answers 0 for values they did not store.
TEST_F(Jp2WriterPaths, AFileThatCameToAFreePathIsNotUpdated) {
  const std::string elsewhere = dir.file("elsewhere.jp2");
  for (const Kind& kind : Kinds())
    for (const bool repair : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (repair ? ", repair" : ", Finalize"));
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove(entry.path());
      WriteFile(*kind.format, elsewhere, L"theirs");
      const Bytes theirs = kvtest::ReadFileBytes(elsewhere);
      auto writer = NewWriter(kind.format, CKvStringW(Path().c_str()));
      SKvImageTextInfo info;
      info.sSampleID = L"ours";
      EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
      EXPECT_EQ(writer->SetCustomData(L"Item", "value", 5), KV_OK);
      kvtest::WriteFileBytes(target, theirs);
      if (repair) {
        EXPECT_EQ(writer->AppendAdditionalBoxes(), KV_ERR_NOT_PRESENT);
      } else {
        EXPECT_EQ(writer->Finalize(), KV_ERR_JP2_FINALIZE_BOX);
      }
      writer.reset();
      EXPECT_EQ(kvtest::ReadFileBytes(target), theirs);
      EXPECT_EQ(SampleId(*kind.format, target), L"theirs");
      EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"elsewhere.jp2", "scan.jp2"}));
    }
}

// Another program renames the writer's file away (or removes it) and puts a
// file of its own at the path: a hard link to it, a copy of it, or a
// symbolic link to it. The writer changes only its own file: the first
// Finalize completes that file where it now is (through the descriptor its
// frames went to; a removed file is not, and Finalize says so), and an
// update of the finished file, or a rewrite of its capture resolution, is
// refused (-10), also after an update of its own put a new copy in its
// place. The other program's file and what is at the path stay byte for
// byte, and no journal or copy is left behind. A new file made after the
// writer's file was removed is another file, even where the file system
// gives new files a removed file's inode.
TEST_F(Jp2WriterPaths, AWritersFileRenamedAwayIsTheOnlyFileItChanges) {
  const std::string theirs = dir.file("theirs.jp2");
  const std::string moved = dir.file("moved.jp2");
  enum class Put { kHardLink, kCopy, kSymbolicLink, kNewFileAfterRemoval };
  const struct {
    const char* name;
    Put put;
  } puts[] = {{"hard link", Put::kHardLink},
              {"copy", Put::kCopy},
              {"symbolic link", Put::kSymbolicLink},
              {"new file after the removal", Put::kNewFileAfterRemoval}};
  // A copy of theirs at path once the file there is removed: of up to 64
  // new copies, the first that the file system gives the removed file's
  // inode, else the last.
  const auto newFileAfterRemoval = [&](const std::string& path) {
    const ino_t removed = StateOf(path).inode;
    std::filesystem::remove(path);
    std::string made;
    for (int i = 0; i < 64; ++i) {
      made = dir.file("new" + std::to_string(i));
      std::filesystem::copy_file(theirs, made);
      if (StateOf(made).inode == removed) break;
    }
    std::filesystem::rename(made, path);
    for (int i = 0; i < 64; ++i) std::filesystem::remove(dir.file("new" + std::to_string(i)));
  };
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  for (const Kind& kind : Kinds())
    for (const bool update : {false, true})
      for (const auto& put : puts) {
        SCOPED_TRACE(std::string(kind.name) + (update ? ", update, " : ", first Finalize, ") +
                     put.name);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
          std::filesystem::remove(entry.path());
        WriteFile(*kind.format, theirs, L"theirs");
        auto writer = NewWriter(kind.format, CKvStringW(Path().c_str()));
        ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
        SKvImageTextInfo info;
        info.sSampleID = update ? L"first" : L"ours";
        ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
        ASSERT_EQ(writer->FlushData(0, kvtest::TestFrame(a, 0).data()), KV_OK);
        if (update) {
          ASSERT_EQ(writer->Finalize(), KV_OK);
          info.sSampleID = L"ours";
          ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
          ASSERT_EQ(writer->Finalize(), KV_OK);
        }
        const bool removed = put.put == Put::kNewFileAfterRemoval;
        if (!removed) std::filesystem::rename(target, moved);
        switch (put.put) {
          case Put::kHardLink:
            std::filesystem::create_hard_link(theirs, target);
            break;
          case Put::kCopy:
            std::filesystem::copy_file(theirs, target);
            break;
          case Put::kNewFileAfterRemoval:
            newFileAfterRemoval(target);
            break;
          case Put::kSymbolicLink:
            std::filesystem::create_symlink("theirs.jp2", target);
            break;
        }
        const PathState atPath = StateOf(target);
        const PathState theirFile = StateOf(theirs);
        if (update) {
          info.sSampleID = L"changed";
          ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
          EXPECT_EQ(writer->Finalize(), KV_ERR_NOT_WRITABLE);
          EXPECT_FALSE(writer->SetResolution(0.5, 1.0));
        } else {
          // A file without a name left would store the metadata where no
          // reader finds it.
          EXPECT_EQ(writer->Finalize(), removed ? KV_ERR_NOT_FOUND : KV_OK);
        }
        writer.reset();
        EXPECT_EQ(StateOf(target), atPath);
        EXPECT_EQ(StateOf(theirs), theirFile);
        if (!removed) {
          EXPECT_EQ(SampleId(*kind.format, moved), L"ours");
        }
        std::set<std::string> files{"scan.jp2", "theirs.jp2"};
        if (!removed) files.insert("moved.jp2");
        EXPECT_EQ(FilesIn(dir.path()), files);
      }
}

// An ND writer's journal moves with the file of its frames: their folder
// renamed, or the two moved into another folder together. What the writer
// is given after the move goes into that journal, so that a writer that
// dies leaves readers every value it was given; once Finalize stored them
// into the file where it is now, no record of the journal stands in for
// them there, also for a later writer's update. A file that looks like a
// journal, put at its old path by another program, stays as it is.
TEST_F(Jp2WriterPaths, AJournalThatMovedWithItsFileGoesWithWhatFinalizeStored) {
  enum class Move { kFolder, kFileAndJournal, kFileAndJournalThenTheirs };
  const struct {
    const char* name;
    Move move;
  } moves[] = {
      {"folder renamed", Move::kFolder},
      {"file and journal moved", Move::kFileAndJournal},
      {"file and journal moved, theirs at the old journal path", Move::kFileAndJournalThenTheirs}};
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  const std::string folder = dir.file("acq");
  const std::string file = folder + "/u.nd2";
  // Another program's file that looks like a journal.
  const std::string start = kvtest::DocumentStart();
  Bytes theirs(start.begin(), start.end());
  theirs.insert(theirs.end(), {'<', 't', '/', '>', 0});
  for (const auto& move : moves)
    for (const bool dies : {false, true}) {
      SCOPED_TRACE(std::string(move.name) + (dies ? ", writer dies" : ", Finalize"));
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(entry.path());
      std::filesystem::create_directory(folder);
      const std::string movedFolder = dir.file(move.move == Move::kFolder ? "acq2" : "other");
      const std::string moved = movedFolder + "/u.nd2";
      // The writer's calls up to Finalize; the results of the calls after
      // the move.
      const auto write = [&](std::vector<int>* after) {
        auto writer = NewWriter(&nd, CKvStringW(kvtest::Wide(file).c_str()));
        SKvImageTextInfo info;
        info.sSampleID = L"first";
        if (writer->SetImageAttributes(&a) != KV_OK || writer->SetTextInfo(&info) != KV_OK ||
            writer->FlushData(0, kvtest::TestFrame(a, 0).data()) != KV_OK)
          return writer;
        if (move.move == Move::kFolder) {
          std::filesystem::rename(folder, movedFolder);
        } else {
          std::filesystem::create_directory(movedFolder);
          std::filesystem::rename(file, moved);
          std::filesystem::rename(file + ".endmeta", moved + ".endmeta");
          if (move.move == Move::kFileAndJournalThenTheirs)
            kvtest::WriteFileBytes(file + ".endmeta", theirs);
        }
        info.sSampleID = L"second";
        after->push_back(writer->SetTextInfo(&info));
        return writer;
      };
      if (dies) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          std::vector<int> after;
          auto writer = write(&after);
          if (after != std::vector<int>{KV_OK}) _exit(1);
          writer.release();
          raise(SIGKILL);
          _exit(2);
        }
        EXPECT_EQ(kvtest::WaitForChild(child, std::chrono::minutes(2)), -1);
      } else {
        std::vector<int> after;
        auto writer = write(&after);
        EXPECT_EQ(after, std::vector<int>{KV_OK});
        EXPECT_EQ(writer->Finalize(), KV_OK);
      }
      EXPECT_EQ(SampleId(nd, moved), L"second");
      if (!dies) {
        EXPECT_EQ(FilesIn(movedFolder), std::set<std::string>{"u.nd2"});
        auto later = NewWriter(&nd, CKvStringW(kvtest::Wide(moved).c_str()));
        EXPECT_EQ(later->SetAcqTime(99.0), KV_OK);
        EXPECT_EQ(later->Finalize(), KV_OK);
        later.reset();
        EXPECT_EQ(SampleId(nd, moved), L"second");
      }
      if (move.move == Move::kFileAndJournalThenTheirs)
        EXPECT_EQ(kvtest::ReadFileBytes(file + ".endmeta"), theirs);
      else
        EXPECT_FALSE(std::filesystem::exists(file + ".endmeta"));
    }
}

// A FIFO or a device at the path, or a link to one, is refused when the
// writer is made, without opening it.
TEST_F(Jp2WriterPaths, AFifoOrADeviceIsRefusedWhenTheWriterIsMade) {
  const std::string fifo = dir.file("pipe.jp2");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", target);
  for (const Kind& kind : Kinds())
    for (const std::string& path : {fifo, target, std::string("/dev/zero")}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + path);
      IKvOutputImageFile* writer = nullptr;
      EXPECT_EQ(kind.format->CreateOutputFile(CKvStringW(kvtest::Wide(path).c_str()), &writer),
                KV_ERR_FILE_NOT_REGULAR);
      EXPECT_EQ(writer, nullptr);
    }
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"pipe.jp2", "scan.jp2"}));
}

// A journal path that leads to the file being updated, through a symbolic
// or a hard link, to the file itself or to the one a link at the path leads
// to: the journal would be written into that file. The writer keeps no
// journal then: the setter answers 0 without touching the file, the update
// stores the value with every frame, and what is at the journal path stays
// as it was, also for a later update (a hard link then holds the file as it
// was before, which is no journal either).
TEST_F(Jp2WriterPaths, AJournalPathThatLeadsToTheFileKeepsNoJournal) {
  const std::string real = dir.file("real.jp2");
  const auto symbolic = [](const std::string& to, const std::string& at) {
    std::filesystem::create_symlink(std::filesystem::path(to).filename(), at);
  };
  const auto hard = [](const std::string& to, const std::string& at) {
    std::filesystem::create_hard_link(to, at);
  };
  const struct {
    const char* name;
    bool linkedTarget;
    void (*make)(const std::string& to, const std::string& at);
  } cases[] = {{"symbolic link to the file", false, symbolic},
               {"hard link to the file", false, hard},
               {"symbolic link to the file a linked path leads to", true, symbolic},
               {"hard link to the file a linked path leads to", true, hard}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(entry.path());
    const std::string& file = c.linkedTarget ? real : target;
    WriteFile(nd, file, L"before");
    if (c.linkedTarget) std::filesystem::create_symlink("real.jp2", target);
    c.make(file, journal);
    const std::set<std::string> names = FilesIn(dir.path());
    const PathState journalState = StateOf(journal);
    const std::vector<std::vector<std::vector<int32_t>>> frames = {
        kvtest::DecodeCodestream(file, nullptr, 0), kvtest::DecodeCodestream(file, nullptr, 1)};
    ASSERT_FALSE(frames[1].empty());

    for (const bool later : {false, true}) {
      SCOPED_TRACE(later ? "a later update" : "the first update");
      const std::wstring sampleId = later ? L"again" : L"after";
      const Bytes before = kvtest::ReadFileBytes(file);
      auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
      SKvImageTextInfo info;
      info.sSampleID = sampleId.c_str();
      EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
      EXPECT_EQ(kvtest::ReadFileBytes(file), before);
      EXPECT_EQ(writer->Finalize(), KV_OK);
      writer.reset();

      EXPECT_EQ(SampleId(nd, target), sampleId);
      for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(kvtest::DecodeCodestream(file, nullptr, k), frames[k]) << "frame " << k;
      EXPECT_EQ(StateOf(journal), journalState);
      EXPECT_EQ(FilesIn(dir.path()), names);
    }
  }
}

// The journal is the writer's own scratch file, never one of another
// program: a symbolic link at its path, or a file there that has another
// name too, may lead to any file (another ND2 file, a text file, another
// file's journal), which the writer neither writes into, empties nor
// removes; nor is a file under the journal's own name that begins with no
// document of the library's (an ND2 file, a text file, an empty file)
// taken for one. It keeps no journal then: the setter answers 0 and Finalize
// stores the value, in an update and in a writer of frames that replaces
// the file; a reader takes no records from what is there either; and the
// link, the other name and the file they lead to stay byte for byte. An
// update refused on a box a rewrite would lose leaves the file byte for
// byte too.
TEST_F(Jp2WriterPaths, AJournalLinkedToAnotherFileIsLeftAsItWas) {
  const std::string other = dir.file("other.file");
  kvtest::WriteNd2Fixture(other, 3, kvtest::Nd2Layout(), 2);
  const Bytes nd2 = kvtest::ReadFileBytes(other);
  const std::string line = "Plain text of another program.\n";
  // The records of an acquisition whose writer died, with its sample id.
  kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
  acq.info.sSampleID = L"elsewhere";
  ASSERT_EQ(kvtest::WriteUnfinishedJp2Acquisition(nd, dir.file("work.jp2"), other, acq), KV_OK);
  ASSERT_FALSE(kvtest::JournalRecords(other + ".endmeta").empty());
  const Bytes records = kvtest::ReadFileBytes(other + ".endmeta");
  const struct {
    const char* name;
    Bytes bytes;
  } others[] = {{"an ND2 file", nd2},
                {"a text file", Bytes(line.begin(), line.end())},
                {"an empty file", {}},
                {"another file's journal", records}};
  WriteFile(nd, target, L"before");
  const Bytes original = kvtest::ReadFileBytes(target);
  Bytes foreign = original;
  const Bytes freeBox = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
  foreign.insert(foreign.end(), freeBox.begin(), freeBox.end());
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  const struct {
    const char* name;
    bool frames;   // a writer of frames, else an update
    bool refused;  // the file holds a box a rewrite would lose
  } writers[] = {
      {"update", false, false}, {"writer of frames", true, false}, {"refused update", false, true}};
  enum class Placed { kSymbolicLink, kHardLink, kOwnName };
  const struct {
    const char* name;
    Placed how;
  } placings[] = {{"symbolic link", Placed::kSymbolicLink},
                  {"hard link", Placed::kHardLink},
                  {"its own name", Placed::kOwnName}};
  for (const auto& kind : others)
    for (const auto& placed : placings)
      for (const auto& how : writers) {
        // Under its own name another file's journal is a journal.
        if (placed.how == Placed::kOwnName && kind.bytes == records) continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + placed.name + ", " + how.name);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
          std::filesystem::remove(entry.path());
        kvtest::WriteFileBytes(target, how.refused ? foreign : original);
        kvtest::WriteFileBytes(placed.how == Placed::kOwnName ? journal : other, kind.bytes);
        if (placed.how == Placed::kHardLink)
          std::filesystem::create_hard_link(other, journal);
        else if (placed.how == Placed::kSymbolicLink)
          std::filesystem::create_symlink("other.file", journal);
        const std::set<std::string> names = FilesIn(dir.path());
        const PathState link = StateOf(journal);
        const PathState otherState = StateOf(other);

        auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
        if (how.frames) {
          EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
          EXPECT_EQ(writer->FlushData(0, kvtest::TestFrame(a, 0).data()), KV_OK);
        }
        SKvImageTextInfo info;
        info.sSampleID = L"after";
        EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
        EXPECT_EQ(StateOf(other), otherState);
        if (how.refused) {
          EXPECT_EQ(writer->Finalize(), KV_ERR_NOT_SUPPORTED);
          EXPECT_EQ(kvtest::ReadFileBytes(target), foreign);
        } else {
          EXPECT_EQ(writer->Finalize(), KV_OK);
          EXPECT_EQ(SampleId(nd, target), L"after");
        }
        writer.reset();
        EXPECT_EQ(StateOf(journal), link);
        EXPECT_EQ(StateOf(other), otherState);
        EXPECT_EQ(FilesIn(dir.path()), names);
      }
}

// A journal path linked to a file that is no JPEG 2000 file is told from a
// journal by which file it is: the setter leaves the file alone, and the
// update refused on it leaves it byte for byte.
TEST_F(Jp2WriterPaths, AJournalLinkedToAFileOfAnotherKindLeavesItAsItWas) {
  const std::string text = "Plain text of another program.\n";
  const Bytes other(text.begin(), text.end());
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    std::filesystem::remove(journal);
    kvtest::WriteFileBytes(target, other);
    if (hard)
      std::filesystem::create_hard_link(target, journal);
    else
      std::filesystem::create_symlink("scan.jp2", journal);
    const PathState journalState = StateOf(journal);
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    SKvImageTextInfo info;
    info.sSampleID = L"refused";
    EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
    EXPECT_EQ(kvtest::ReadFileBytes(target), other);
    EXPECT_EQ(writer->Finalize(), KV_ERR_INVALID_DATA);
    writer.reset();
    EXPECT_EQ(kvtest::ReadFileBytes(target), other);
    EXPECT_EQ(StateOf(journal), journalState);
  }
}

// Nor is the journal written into the file a first frame is written to
// until it is whole: a link to it put at the journal path while the frame
// is begun tile by tile is left alone, and the frame comes out whole.
TEST_F(Jp2WriterPaths, AJournalLinkedToTheFirstFramesFileKeepsNoJournal) {
  SKvImageAttributes a = kvtest::FrameAttributes(128, 16, 1, 8);
  a.uiTileWidth = a.uiTileHeight = 64;
  const Bytes tile(64 * 16, 0x40);
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  ASSERT_EQ(writer->FlushTileData(0, 0, tile.data(), nullptr, nullptr), KV_OK);
  const std::set<std::string> names = FilesIn(dir.path());
  ASSERT_EQ(names.size(), 2u);
  const std::string staging =
      *names.begin() != "scan.jp2.endmeta" ? *names.begin() : *names.rbegin();
  std::filesystem::remove(journal);
  std::filesystem::create_symlink(staging, journal);
  const PathState journalState = StateOf(journal);
  const Bytes begun = kvtest::ReadFileBytes(dir.file(staging));
  SKvImageTextInfo info;
  info.sSampleID = L"tiled";
  EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
  EXPECT_EQ(kvtest::ReadFileBytes(dir.file(staging)), begun);
  ASSERT_EQ(writer->FlushTileData(1, 0, tile.data(), nullptr, nullptr), KV_OK);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer.reset();

  EXPECT_EQ(SampleId(nd, target), L"tiled");
  const std::vector<std::vector<int32_t>> frame = kvtest::DecodeCodestream(target, nullptr, 0);
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0], std::vector<int32_t>(128 * 16, 0x40));
  EXPECT_EQ(StateOf(journal), journalState);
}

}  // namespace
