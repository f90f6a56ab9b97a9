#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "../../StalledFifo.h"
#include "shell/params/DesktopRegistration.h"
#include "shell/params/FrameLogic.h"
#include "shell/params/RecentFileList.h"

using namespace params;
namespace fs = std::filesystem;

namespace {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-params-XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What tells a file that was written again from one left alone.
struct FileIdentity {
  ino_t inode = 0;
  timespec modified {};
  bool operator==(const FileIdentity& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim};
}

}  // namespace

TEST(FrameLogic, ClockText) {
  struct Case {
    int h, m;
    const char* text;
  };
  const Case cases[] = {
      {0, 30, "  0:30 AM "},  {9, 5, "  9:05 AM "},   {11, 59, " 11:59 AM "},
      {12, 5, " 12:05 PM "},  {13, 7, "  1:07 PM "},  {23, 0, " 11:00 PM "},
      {-1, -1, " -1:-1 AM "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatClockText(c.h, c.m), c.text) << c.h << ":" << c.m;
  const std::string now = ClockTextNow();
  EXPECT_EQ(now.size(), 10u);
  EXPECT_TRUE(now.find(" AM ") != std::string::npos || now.find(" PM ") != std::string::npos);
}

TEST(FrameLogic, NextAndPreviousTabWrapAround) {
  EXPECT_EQ(NextTab(9, 10), 0);
  EXPECT_EQ(PrevTab(0, 10), 9);
  EXPECT_EQ(NextTab(3, 10), 4);
  EXPECT_EQ(PrevTab(3, 10), 2);
  EXPECT_EQ(NextTab(-1, 10), -1);
  EXPECT_EQ(PrevTab(0, 0), -1);
}

TEST(FrameLogic, TabStyleBits) {
  // A position command keeps only the position bit and, with the emphasis off, 0x100.
  EXPECT_EQ(TabPositionStyle(kTabsBottom, true), 0x10);
  EXPECT_EQ(TabPositionStyle(kTabsLeft, false), 0x140);
  EXPECT_EQ(TabPositionStyle(kTabsRight, true) & ~kTabsPositionMask, 0);
  // Emphasis off sets 0x100 and keeps every other bit; on clears it.
  EXPECT_EQ(TabEmphasisStyle(kTabsInitialStyle, false), 0xB20);
  EXPECT_EQ(TabEmphasisStyle(0xB20, true), 0xA20);
  EXPECT_EQ(TabEmphasisStyle(0x20, true), 0x20);
}

TEST(FrameLogic, CalculatorIsSearchedInOrderOnThePath) {
  TempDir a, b;
  auto isExecutable = [](const std::string& p) { return fs::exists(p); };
  const std::string path = a.Path() + "::" + b.Path() + "/";
  EXPECT_EQ(FindCalculator(path, isExecutable), "");
  std::ofstream(b.Path() + "/xcalc").put('x');
  EXPECT_EQ(FindCalculator(path, isExecutable), b.Path() + "/xcalc");
  std::ofstream(a.Path() + "/kcalc").put('x');
  EXPECT_EQ(FindCalculator(path, isExecutable), a.Path() + "/kcalc");
  // gnome-calculator comes first wherever it is on the path.
  std::ofstream(b.Path() + "/gnome-calculator").put('x');
  EXPECT_EQ(FindCalculator(path, isExecutable), b.Path() + "/gnome-calculator");
  EXPECT_EQ(CalculatorNames(),
            (std::vector<std::string>{"gnome-calculator", "kcalc", "galculator", "xcalc"}));
  EXPECT_EQ(FindCalculator("", isExecutable), "");
}

TEST(RecentFiles, NewestFirstFiveAtMostNoRepeats) {
  CRecentFileList list;
  for (int i = 1; i <= 7; ++i) list.Add("/data/g" + std::to_string(i) + ".nm5");
  EXPECT_EQ(list.Files(), (std::vector<std::string>{"/data/g7.nm5", "/data/g6.nm5", "/data/g5.nm5",
                                                    "/data/g4.nm5", "/data/g3.nm5"}));
  list.Add("/data/g4.nm5");
  EXPECT_EQ(list.Files().front(), "/data/g4.nm5");
  EXPECT_EQ(list.Files().size(), 5u);
  EXPECT_EQ(list.Files()[3], "/data/g5.nm5");
  list.Add("");
  EXPECT_EQ(list.Files().size(), 5u);
  list.Remove(0);
  list.Remove(99);
  EXPECT_EQ(list.Files().front(), "/data/g7.nm5");
  list.Assign({"/a.nm5", "", "/b.nm5", "/a.nm5", "/c", "/d", "/e", "/f"});
  EXPECT_EQ(list.Files(), (std::vector<std::string>{"/a.nm5", "/b.nm5", "/c", "/d", "/e"}));
}

TEST(RecentFiles, MenuText) {
  CRecentFileList list;
  list.Add("/home/user/R&D/grating.nm5");
  EXPECT_EQ(list.MenuText(0), "&1 /home/user/R&&D/grating.nm5");
  list.Add("/home/user/projects/very/long/directory/names/here/blazed-grating.nm5");
  EXPECT_EQ(list.MenuText(0, 40), "&1 /home/.../names/here/blazed-grating.nm5");
  EXPECT_EQ(list.MenuText(1), "&2 /home/user/R&&D/grating.nm5");
  EXPECT_EQ(list.MenuText(5), "");
  EXPECT_EQ(AbbreviatePath("/a/b.nm5", 3), "/a/b.nm5");
}

TEST(DesktopRegistration, WritesAndRemovesTheEntryAndTheMimeType) {
  TempDir home;
  const std::string data = home.Path() + "/share";
  std::string error;
  ASSERT_TRUE(RegisterDocumentType(data, "/opt/nimbrel/bin/nimbrel", &error)) << error;
  const std::string desktop = ReadAll(data + "/applications/nimbrelv52.desktop");
  const std::string mime = ReadAll(data + "/mime/packages/nimbrelv52-document.xml");
  EXPECT_NE(desktop.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nExec=/opt/nimbrel/bin/nimbrel %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nExec=/opt/nimbrel/bin/nimbrel /p %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nMimeType=application/x-nimbrelv52-document;\n"), std::string::npos);
  EXPECT_NE(mime.find("<mime-type type=\"application/x-nimbrelv52-document\">"),
            std::string::npos);
  EXPECT_NE(mime.find("<comment>Nimbrel Document</comment>"), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.nm5\"/>"), std::string::npos);
  // A second registration finds both files as they should be and writes nothing.
  const FileIdentity entryBefore = IdentityOf(data + "/applications/nimbrelv52.desktop");
  const FileIdentity mimeBefore = IdentityOf(data + "/mime/packages/nimbrelv52-document.xml");
  bool written = true;
  ASSERT_TRUE(RegisterDocumentType(data, "/opt/nimbrel/bin/nimbrel", &error, &written));
  EXPECT_FALSE(written);
  EXPECT_EQ(IdentityOf(data + "/applications/nimbrelv52.desktop"), entryBefore);
  EXPECT_EQ(IdentityOf(data + "/mime/packages/nimbrelv52-document.xml"), mimeBefore);
  EXPECT_EQ(ReadAll(data + "/applications/nimbrelv52.desktop"), desktop);

  ASSERT_TRUE(UnregisterDocumentType(data, &error)) << error;
  EXPECT_FALSE(fs::exists(data + "/applications/nimbrelv52.desktop"));
  EXPECT_FALSE(fs::exists(data + "/mime/packages/nimbrelv52-document.xml"));
  EXPECT_TRUE(UnregisterDocumentType(data, &error));  // nothing left to remove
}

// A registration writes the files whose contents differ from what they should hold,
// and only those: one that is missing, changed, cut short or grown, or that names
// another program.
TEST(DesktopRegistration, RewritesOnlyWhatDiffers) {
  TempDir home;
  const std::string data = home.Path() + "/share";
  const std::string desktop = data + "/applications/nimbrelv52.desktop";
  const std::string mime = data + "/mime/packages/nimbrelv52-document.xml";
  ASSERT_TRUE(RegisterDocumentType(data, "/opt/nimbrel/bin/nimbrel"));
  const std::string entryText = ReadAll(desktop);
  const std::string mimeText = ReadAll(mime);
  struct Case {
    const char* what;
    std::string path;
    std::string contents;  // what the file holds before the registration
  };
  const Case cases[] = {
      {"changed", mime, std::string(mimeText).replace(mimeText.find("*.nm5"), 5, "*.nm6")},
      {"cut short", desktop, entryText.substr(0, entryText.size() - 1)},
      {"grown", desktop, entryText + "NoDisplay=true\n"},
      {"empty", mime, ""},
      {"missing", desktop, ""},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "missing")
      fs::remove(c.path);
    else
      std::ofstream(c.path, std::ios::binary | std::ios::trunc) << c.contents;
    const std::string other = c.path == desktop ? mime : desktop;
    const FileIdentity untouched = IdentityOf(other);
    bool written = false;
    std::string error;
    EXPECT_TRUE(RegisterDocumentType(data, "/opt/nimbrel/bin/nimbrel", &error, &written))
        << c.what << ": " << error;
    EXPECT_TRUE(written) << c.what;
    EXPECT_EQ(ReadAll(desktop), entryText) << c.what;
    EXPECT_EQ(ReadAll(mime), mimeText) << c.what;
    EXPECT_EQ(IdentityOf(other), untouched) << c.what;
  }
  // Another program's path is another entry.
  bool written = false;
  ASSERT_TRUE(RegisterDocumentType(data, "/usr/local/bin/nimbrel", nullptr, &written));
  EXPECT_TRUE(written);
  EXPECT_NE(ReadAll(desktop).find("\nExec=/usr/local/bin/nimbrel %f\n"), std::string::npos);
}

// A name under the data directory that is no regular file is left alone: a FIFO
// there is neither read nor written (either would wait for good).
TEST(DesktopRegistration, AFifoInPlaceOfAFileIsLeftAlone) {
  TempDir home;
  const std::string data = home.Path() + "/share";
  ASSERT_TRUE(RegisterDocumentType(data, "/usr/bin/nimbrel"));
  const std::string desktop = data + "/applications/nimbrelv52.desktop";
  fs::remove(desktop);
  StalledFifo fifo(desktop);
  ASSERT_TRUE(fifo.Created());
  // Should the registration open it for writing, a reader lets it go on.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (int i = 0; i < 150 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ::close(::open(desktop.c_str(), O_RDONLY | O_NONBLOCK));
  });
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(RegisterDocumentType(data, "/usr/local/bin/nimbrel", &error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  done = true;
  reader.join();
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fifo.Unblocked());
  EXPECT_TRUE(fs::is_fifo(desktop));
}

TEST(DesktopRegistration, ExecArgumentsAreQuoted) {
  EXPECT_EQ(QuoteExecArgument("/usr/bin/nimbrel"), "/usr/bin/nimbrel");
  EXPECT_EQ(QuoteExecArgument("/home/a b/nimbrel"), "\"/home/a b/nimbrel\"");
  EXPECT_EQ(QuoteExecArgument("/x/$HOME"), "\"/x/\\\\$HOME\"");
  EXPECT_EQ(QuoteExecArgument("/x/100%"), "/x/100%%");
}

TEST(DesktopRegistration, UnwritableDirectoryIsReported) {
  TempDir home;
  const std::string blocker = home.Path() + "/file";
  std::ofstream(blocker).put('x');
  std::string error;
  EXPECT_FALSE(RegisterDocumentType(blocker + "/share", "/usr/bin/nimbrel", &error));
  EXPECT_FALSE(error.empty());
}
