#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
  // A second registration rewrites the same files.
  ASSERT_TRUE(RegisterDocumentType(data, "/opt/nimbrel/bin/nimbrel", &error));
  EXPECT_EQ(ReadAll(data + "/applications/nimbrelv52.desktop"), desktop);

  ASSERT_TRUE(UnregisterDocumentType(data, &error)) << error;
  EXPECT_FALSE(fs::exists(data + "/applications/nimbrelv52.desktop"));
  EXPECT_FALSE(fs::exists(data + "/mime/packages/nimbrelv52-document.xml"));
  EXPECT_TRUE(UnregisterDocumentType(data, &error));  // nothing left to remove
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
