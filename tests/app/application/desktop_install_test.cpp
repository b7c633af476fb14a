/*
 * Tests the installed desktop integration. The build is installed once per suite into a temporary
 * prefix with cmake --install. The installed desktop entry, MIME package and thumbnailer entry are
 * then checked with external validators and by reading their keys. The thumbnailer is run the way
 * a thumbnail host runs it, by expanding the entry's Exec line. Its PNG is compared pixel by pixel
 * with block means of the image the loader returns for the file. Damaged or missing inputs must
 * fail and leave no file behind, and the argument parser is checked against accepted and refused
 * command lines.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <fstream>

#include "app/application/desktop_thumbnailer.h"
#include "app/application/nd2_loader.h"
#include "app/platform/tiff_decoder.h"
#include "metadata/experiment.h"
#include "support/document_files.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"

namespace {

// The build installed into a private prefix once for the suite, as a user
// installs it with `cmake --install build --prefix PREFIX`.
class DesktopInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The prefix is created on the heap here and deleted in TearDownTestSuite, so it lasts across
    // every test of the suite. The install log is printed only when the install fails.
    s_prefix = new kvtest::TempDir;
    std::string log;
    s_installed = kvtest::RunTool({KV_CMAKE_COMMAND, "--install", KV_BUILD_DIR, "--prefix",
                                   s_prefix->path()},
                                  &log) == 0;
    if (!s_installed) std::fprintf(stderr, "%s\n", log.c_str());
  }
  static void TearDownTestSuite() {
    delete s_prefix;
    s_prefix = nullptr;
  }
  // Each test stops at once if the install failed, instead of reporting every missing file one by
  // one.
  void SetUp() override { ASSERT_TRUE(s_installed); }

  static std::string Installed(const std::string& relative) {
    return s_prefix->path() + "/" + relative;
  }
  static QString Text(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened reads as an empty string, so the lookups below simply find
    // nothing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The value of a key of a desktop-file style entry.
  static QString EntryValue(const std::string& path, const QString& key) {
    // Returns the rest of the first line that starts with "key=". For example,
    // "Exec=/p/bin/kvviewer %F" with key Exec gives "/p/bin/kvviewer %F", and no match gives an
    // empty string.
    for (const QString& line : Text(path).split('\n'))
      if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
    return QString();
  }
  // Runs the installed thumbnailer entry the way the desktop's thumbnail
  // host does: its Exec line split into arguments, the codes replaced.
  static int RunThumbnailerEntry(int size, const std::string& input, const std::string& output) {
    // splitCommand honours quoting in the Exec value. Only whole words %s, %i and %o are replaced,
    // by size, input and output.
    const QStringList exec = QProcess::splitCommand(
        EntryValue(Installed("share/thumbnailers/kvthumbnail.thumbnailer"), "Exec"));
    std::vector<std::string> argv;
    for (const QString& word : exec) {
      if (word == "%s")
        argv.push_back(std::to_string(size));
      else if (word == "%i")
        argv.push_back(input);
      else if (word == "%o")
        argv.push_back(output);
      else
        argv.push_back(word.toStdString());
    }
    std::string log;
    const int status = kvtest::RunTool(argv, &log);
    if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
    return status;
  }

  static kvtest::TempDir* s_prefix;
  static bool s_installed;
};

kvtest::TempDir* DesktopInstall::s_prefix = nullptr;
bool DesktopInstall::s_installed = false;

TEST_F(DesktopInstall, EntriesAreValidAndNameTheInstalledPrograms) {
  const std::string desktop = Installed("share/applications/kvviewer.desktop");
  const std::string mime = Installed("share/mime/packages/kvimage-nd2.xml");
  std::string log;
  // Each validator must exit with 0 and print nothing, so any warning fails the test.
  EXPECT_EQ(kvtest::RunTool({"desktop-file-validate", desktop}, &log), 0) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(kvtest::RunTool({"xmllint", "--noout", mime}, &log), 0) << log;
  EXPECT_EQ(log, "");
  // The desktop's MIME database takes the type and its glob.
  const std::string mimeRoot = Installed("share/mime");
  // update-mime-database with -V writes globs2 and magic under the prefix. These must then contain
  // the ND2 glob and the signature bytes.
  EXPECT_EQ(kvtest::RunTool({"update-mime-database", "-V", mimeRoot}, &log), 0) << log;
  EXPECT_FALSE(QString::fromStdString(log).contains("warning", Qt::CaseInsensitive)) << log;
  EXPECT_TRUE(Text(mimeRoot + "/globs2").contains("application/x-nd2:*.nd2"));
  EXPECT_TRUE(Text(mimeRoot + "/magic").contains("ND2 FILE SIGNATURE CHUNK NAME01!"));

  const QString viewer = QString::fromStdString(Installed("bin/kvviewer"));
  // The desktop entry must start the installed viewer with the %F file-list code.
  EXPECT_EQ(EntryValue(desktop, "Exec"), viewer + " %F");
  EXPECT_TRUE(EntryValue(desktop, "MimeType").split(';').contains("application/x-nd2"));
  EXPECT_TRUE(QFileInfo(viewer).isExecutable());
  const std::string thumbnailer = Installed("share/thumbnailers/kvthumbnail.thumbnailer");
  EXPECT_EQ(EntryValue(thumbnailer, "MimeType"), "application/x-nd2;");
  // TryExec must name an executable, otherwise a desktop host would skip the thumbnailer.
  EXPECT_TRUE(QFileInfo(EntryValue(thumbnailer, "TryExec")).isExecutable());
}

TEST_F(DesktopInstall, ThumbnailIsTheEntrysImageScaledToFit) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.width = 256;
  desc.height = 128;
  desc.channels = {1, 1};
  desc.colors = {0x0000FF, 0x00FF00};
  desc.loops = {{KV_EXP_ZSTACK, 3}};
  const std::string input = dir.file("stack.nd2");
  kvtest::WriteDocFile(input, desc);
  // The reference is the image the loader returns for the file, decoded from TIFF, at the full 256
  // x 128.
  const QImage entry = KvDecodeTiff(*ND2Loader::getImageFor(input));
  ASSERT_EQ(entry.size(), QSize(256, 128));

  struct Case {
    int size;
    QSize expected;
  };
  // Larger than the image: kept as it is, never enlarged.
  for (const Case& c : {Case{64, QSize(64, 32)}, Case{128, QSize(128, 64)},
                        Case{512, QSize(256, 128)}}) {
    const std::string output = dir.file("thumb" + std::to_string(c.size) + ".png");
    ASSERT_EQ(RunThumbnailerEntry(c.size, input, output), 0);
    const QImage png(QString::fromStdString(output), "PNG");
    ASSERT_EQ(png.size(), c.expected) << c.size;
    // Each pixel is the mean of the block of the entry's image it stands for.
    const int factor = entry.width() / png.width();
    int worst = 0;
    for (int y = 0; y < png.height(); ++y)
      for (int x = 0; x < png.width(); ++x) {
        int sum[3] = {};
        for (int v = 0; v < factor; ++v)
          for (int u = 0; u < factor; ++u) {
            const QRgb p = entry.pixel(x * factor + u, y * factor + v);
            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
          }
        const QRgb q = png.pixel(x, y);
        const int got[3] = {qRed(q), qGreen(q), qBlue(q)};
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(got[k] - sum[k] / (factor * factor)));
      }
    EXPECT_LE(worst, 2) << c.size;
  }
}

TEST_F(DesktopInstall, DamagedFilesLeaveNoOutput) {
  kvtest::TempDir dir;
  const std::string good = dir.file("good.nd2");
  kvtest::WriteDocFile(good, kvtest::DocFileDesc{});
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Guarantees that the half and 64-byte cuts both lose real content.
  ASSERT_GT(bytes.size(), 4096u);
  kvtest::TempDir out;
  struct Damage {
    const char* name;
    std::string bytes;
  };
  const Damage damages[] = {
      {"cut.nd2", bytes.substr(0, bytes.size() / 2)},
      {"header.nd2", bytes.substr(0, 64)},
      {"empty.nd2", ""},
      {"junk.nd2", std::string(8192, 'x')},
  };
  for (const Damage& d : damages) {
    const std::string path = dir.file(d.name);
    // The temporary stream is flushed and closed at the end of the statement, before the
    // thumbnailer reads the file.
    std::ofstream(path, std::ios::binary) << d.bytes;
    EXPECT_NE(RunThumbnailerEntry(128, path, out.file("thumb.png")), 0) << d.name;
  }
  // A missing input must fail too, and it reuses the same output path.
  EXPECT_NE(RunThumbnailerEntry(128, dir.file("missing.nd2"), out.file("thumb.png")), 0);
  // Nothing written, not even a temporary file.
  EXPECT_TRUE(QDir(QString::fromStdString(out.path()))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                  .isEmpty());
}

TEST(DesktopThumbnailer, ArgumentsHaveTheCommandsForm) {
  // The accepted form is exactly -s, a size, an input and an output.
  const auto parsed = ParseThumbnailerArguments({"-s", "256", "in.nd2", "out.png"});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size, 256);
  EXPECT_EQ(parsed->input, "in.nd2");
  EXPECT_EQ(parsed->output, "out.png");
  // The refused lines include the wrong argument counts, a flag other than -s, sizes 0, -5 and
  // 4097, sizes that are not plain numbers or overflow, and an empty input or output.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"-s", "256", "in.nd2"},
      {"-s", "256", "in.nd2", "out.png", "more"},
      {"-x", "256", "in.nd2", "out.png"},
      {"-s", "0", "in.nd2", "out.png"},
      {"-s", "-5", "in.nd2", "out.png"},
      {"-s", "4097", "in.nd2", "out.png"},
      {"-s", "12px", "in.nd2", "out.png"},
      {"-s", "", "in.nd2", "out.png"},
      {"-s", "99999999999999999999", "in.nd2", "out.png"},
      {"-s", "128", "", "out.png"},
      {"-s", "128", "in.nd2", ""},
  };
  for (const auto& arguments : refused)
    EXPECT_FALSE(ParseThumbnailerArguments(arguments).has_value())
        << (arguments.size() > 1 ? arguments[1] : "");
}

}  // namespace
