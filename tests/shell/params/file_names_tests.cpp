/*
 * Checks the file name helpers against real files in a temporary directory, and the text form in
 * which recent files are kept in the settings. The names hold bytes that are no UTF-8, line feeds
 * and NULs, since a path has to survive unchanged or be refused. The fixture gives each of its
 * tests a new directory and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../../StalledFifo.h"
#include "shell/params/FileNames.h"
#include "shell/params/RecentFileList.h"

using namespace params;
namespace fs = std::filesystem;

namespace {

class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/nimbrel-names-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Touch(const std::string& name) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  std::string dir;
};

}  // namespace

TEST_F(FileNames, OnlyARegularFileIsADocumentAndNothingIsOpenedToSee) {
  StalledFifo pipe(dir + "/pipe.nm5");
  ASSERT_TRUE(pipe.Created());
  const std::string& fifo = pipe.Path();
  const std::string bytes = Touch("bad\xFF\xFE.nm5");
  ::symlink(bytes.c_str(), (dir + "/link.nm5").c_str());
  EXPECT_TRUE(IsReadableRegularFile(bytes));
  EXPECT_TRUE(IsReadableRegularFile(dir + "/link.nm5"));
  EXPECT_FALSE(IsReadableRegularFile(fifo));  // an open would wait for a writer
  EXPECT_FALSE(IsReadableRegularFile("/dev/zero"));
  EXPECT_FALSE(IsReadableRegularFile(dir));
  EXPECT_FALSE(IsReadableRegularFile(dir + "/missing.nm5"));
  EXPECT_FALSE(IsReadableRegularFile(""));
  // Cut at the NUL, this would be the name of the existing file accepted above, so the whole
  // string has to be looked at.
  EXPECT_FALSE(IsReadableRegularFile(bytes + std::string("\0x", 2)));
  EXPECT_FALSE(pipe.Unblocked());
}

TEST_F(FileNames, AbsoluteNamesKeepEveryByte) {
  const std::string bytes = Touch("bad\xFF\xFE.nm5");
  // A real directory without links, for the names below.
  const std::string real = AbsoluteFilePath(dir);
  EXPECT_EQ(AbsoluteFilePath(bytes), real + "/bad\xFF\xFE.nm5");
  // The directory x does not exist, yet "x/.." must still cancel out.
  EXPECT_EQ(AbsoluteFilePath(dir + "/./x/../bad\xFF\xFE.nm5"), real + "/bad\xFF\xFE.nm5");
  // Names that are not there are made absolute by their letters.
  EXPECT_EQ(AbsoluteFilePath("/a//b/./c/../nl\nx.nm5"), "/a/b/nl\nx.nm5");
  EXPECT_EQ(AbsoluteFilePath("/../a"), "/a");
  const std::string cwd = fs::current_path().string();
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  EXPECT_EQ(AbsoluteFilePath("bad\xFF\xFE.nm5"), real + "/bad\xFF\xFE.nm5");
  EXPECT_EQ(AbsoluteFilePath("new\xFF.nm5"), real + "/new\xFF.nm5");
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // this one.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST(RecentFileSettings, NamesThatAreNoTextAreKeptEscaped) {
  struct Case {
    std::string path;
    std::string text;
  };
  // A leading percent sign marks the escaped form. "/home/u/100%.nm5" starts with a slash and
  // stays plain, but "%odd" would be mistaken for escaped text, so it becomes the mark followed by
  // "%25odd".
  const Case cases[] = {
      {"/home/u/a b.nm5", "/home/u/a b.nm5"},
      {"/home/u/d\xC3\xA9j\xC3\xA0.nm5", "/home/u/d\xC3\xA9j\xC3\xA0.nm5"},
      {"/home/u/100%.nm5", "/home/u/100%.nm5"},
      {"/home/u/bad\xFF\xFE.nm5", "%/home/u/bad%FF%FE.nm5"},
      {"/home/u/nl\nx.nm5", "%/home/u/nl%0Ax.nm5"},
      {"%odd", "%%25odd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecentFileToSettings(c.path), c.text) << c.path;
    EXPECT_EQ(RecentFileFromSettings(c.text), c.path) << c.text;
  }
  // What cannot be read back is no entry.
  EXPECT_EQ(RecentFileFromSettings("%/a%G0.nm5"), "");
  EXPECT_EQ(RecentFileFromSettings("%/a%00.nm5"), "");
}
