/*
 * Checks how a results grid goes out to tab-separated text and comes back, and which files are
 * refused on the way. SaveGridAsText and LoadGridFromText run through a file dialog whose answer
 * has to be queued with AnswerNextFile before the call; the functions below them are called
 * directly with a path or with bytes. The recorder keeps the dialogs and messages, so a test can
 * check both the result and what the user was told. A refused load must leave the grid as it was,
 * and a failed write must leave the old file whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "../FileSizeLimit.h"
#include "../StalledFifo.h"
#include "kit/services/RecordingServices.h"
#include "runs/GridTextFile.h"
#include "runs/ResultsGrid.h"

namespace {

namespace fs = std::filesystem;

class GridTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process share the name, so TearDown has to remove the directory for the
    // next test to start empty.
    dir = fs::temp_directory_path() / ("nimbrel_gridtext_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string Slurp(const fs::path& p) {
    // Binary mode, so that the line ends are compared exactly as they were written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  kit::RecordingServices rec;
};

// A row count of 2 means rows 0 to 2, so three lines are written, with the heading row first. The
// " 1 " in column 0 is left out, the blanks around 0R are kept, and the empty last cell of row 2
// still gets its tab: "0.5", tab, CR LF.
TEST_F(GridTextFile, SaveAsksWithTheTextFilterAndWritesWithoutColumnZero) {
  CFormResultsListWnd g;
  g.SetRowCount(2);
  g.SetColCount(2);
  g.SetCellText(0, 1, " 0R ");
  g.SetCellText(0, 2, "SumR");
  g.SetCellText(1, 0, " 1 ");
  g.SetCellText(1, 1, "0.25");
  g.SetCellText(1, 2, "NAN");
  g.SetCellText(2, 1, "0.5");
  const fs::path out = dir / "grid.txt";
  rec.AnswerNextFile(out.string());
  EXPECT_TRUE(SaveGridAsText(g));
  ASSERT_EQ(rec.fileDialogs.size(), 1u);
  EXPECT_FALSE(rec.fileDialogs[0].open);
  EXPECT_EQ(rec.fileDialogs[0].filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  EXPECT_EQ(rec.fileDialogs[0].defaultExt, ".txt");
  EXPECT_EQ(rec.fileDialogs[0].flags, kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
  EXPECT_EQ(Slurp(out), " 0R \tSumR\r\n0.25\tNAN\r\n0.5\t\r\n");
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(GridTextFile, CancelWritesNothingAndAFileThatCannotBeOpenedIsReported) {
  CFormResultsListWnd g;
  g.SetColCount(1);
  EXPECT_FALSE(SaveGridAsText(g));  // no scripted answer: cancelled
  EXPECT_TRUE(rec.messages.empty());
  // The directory "missing" is not created, so the same path fails to open for writing and for
  // reading.
  const std::string bad = (dir / "missing" / "grid.txt").string();
  rec.AnswerNextFile(bad);
  EXPECT_FALSE(SaveGridAsText(g));
  EXPECT_EQ(rec.LastText(), "File " + bad + " could not be opened!");
  EXPECT_EQ(rec.messages.back().type & kit::MB_TYPEMASK, kit::MB_OK);
  rec.AnswerNextFile(bad);
  // Set before the failed load, to show that the grid is not cleared before the file is known to
  // open.
  g.SetCellText(0, 1, "x");
  EXPECT_FALSE(LoadGridFromText(g));
  EXPECT_EQ(rec.LastText(), "File " + bad + " could not be opened!");
  EXPECT_EQ(g.GetCellText(0, 1), "x");
  // A device that takes no data: the failed write is reported, not passed over.
  if (fs::exists("/dev/full")) {
    // This device opens normally and fails only when data reaches it, so the message must say
    // "written" and not "opened". It does not exist on every platform, hence the check.
    rec.AnswerNextFile("/dev/full");
    EXPECT_FALSE(SaveGridAsText(g));
    EXPECT_EQ(rec.LastText(), "File /dev/full could not be written!");
  }
}

TEST_F(GridTextFile, AFailedWriteLeavesThePreviousFileWhole) {
  // The disk fills up 4 KB into the new file: the old file is kept as it was and no
  // temporary file is left behind.
  const fs::path out = dir / "grid.txt";
  // Longer than the 4096 bytes allowed below, so a write straight into the old file could not
  // leave this content intact.
  const std::string previous(10000, 'p');
  {
    // The unnamed stream closes at the end of the statement, so the old content is on disk before
    // the limit applies.
    std::ofstream(out, std::ios::binary) << previous;
  }
  CFormResultsListWnd g;
  g.SetRowCount(2000);
  g.SetColCount(3);
  // 2001 rows of three 11-character cells, two tabs and CR LF make 37 bytes each, about 74 KB in
  // all, far beyond the limit.
  for (int r = 0; r <= 2000; ++r)
    for (int c = 1; c <= 3; ++c) g.SetCellText(r, c, "0.123456789");
  {
    ScopedFileSizeLimit full(4096);
    ASSERT_TRUE(full.Ok());
    EXPECT_FALSE(WriteGridTextFile(g, out.string()));
  }
  EXPECT_EQ(rec.LastText(), "File " + out.string() + " could not be written!");
  EXPECT_EQ(Slurp(out), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // With room the file is replaced, keeping its permission bits.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(WriteGridTextFile(g, out.string()));
  EXPECT_EQ(Slurp(out).substr(0, 12), "0.123456789\t");
  EXPECT_EQ(fs::status(out).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A link is followed: the file it names gets the text, the link stays a link.
  const fs::path link = dir / "link.txt";
  fs::create_symlink(out, link);
  g.SetCellText(0, 1, "linked");
  EXPECT_TRUE(WriteGridTextFile(g, link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  // Read under the target's own name: had the link been replaced by a plain file, this one would
  // still begin with 0.123456789.
  EXPECT_EQ(Slurp(out).substr(0, 7), "linked\t");
}

// The input mixes LF and CR as line ends and has none after the last line, yet gives three rows of
// two cells. They land in rows 0 to 2, columns 1 and 2; cells outside that block stay, and the
// grid does not shrink to the size of the file.
TEST_F(GridTextFile, LoadPastesAtRowZeroColumnOneAndKeepsColumnZero) {
  const fs::path in = dir / "in.txt";
  std::ofstream(in, std::ios::binary) << "a\tb\nc\td\re\tf";
  CFormResultsListWnd g;
  g.SetRowCount(4);
  g.SetColCount(4);
  g.SetCellText(1, 0, "kept");
  g.SetCellText(4, 4, "also kept");
  rec.AnswerNextFile(in.string());
  EXPECT_TRUE(LoadGridFromText(g));
  ASSERT_EQ(rec.fileDialogs.size(), 1u);
  EXPECT_TRUE(rec.fileDialogs[0].open);
  EXPECT_EQ(g.GetCellText(0, 1), "a");
  EXPECT_EQ(g.GetCellText(1, 2), "d");
  EXPECT_EQ(g.GetCellText(2, 1), "e");
  EXPECT_EQ(g.GetCellText(1, 0), "kept");
  EXPECT_EQ(g.GetCellText(4, 4), "also kept");
  EXPECT_EQ(g.GetRowCount(), 4);
}

TEST_F(GridTextFile, AFileLargerThanTheLimitIsRefusedWithoutChangingTheGrid) {
  const fs::path in = dir / "big.txt";
  std::ofstream(in, std::ios::binary) << std::string(100000, 'x');
  // The limit is inclusive: 100000 bytes pass at 100000 and are refused at 99999.
  EXPECT_TRUE(ReadGridTextFile(in.string(), 100000));
  EXPECT_FALSE(ReadGridTextFile(in.string(), 99999));
  EXPECT_EQ(rec.LastText(), "File " + in.string() + " is too large to load.");
  // A directory opens but cannot be read.
  EXPECT_FALSE(ReadGridTextFile(dir.string()));
  EXPECT_EQ(rec.LastText(), "File " + dir.string() + " could not be opened!");
}

// A FIFO is no text file: refused at once, never waited on.
TEST_F(GridTextFile, AFifoIsRefusedWithoutWaitingOnIt) {
  StalledFifo fifo((dir / "pipe.txt").string());
  ASSERT_TRUE(fifo.Created());
  EXPECT_FALSE(ReadGridTextFile(fifo.Path()));
  EXPECT_FALSE(fifo.Unblocked());
  EXPECT_EQ(rec.LastText(), "File " + fifo.Path() + " could not be opened!");
}

struct BytesCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> text;  // nothing: refused
};

// Valid UTF-8 is kept as it is; otherwise each byte is read as one Latin-1 character and recoded,
// so B5 becomes C2 B5. An empty file gives empty text, which is not the same as a refusal.
TEST(GridTextBytes, TextIsUtf8OrLatin1AndAnythingElseIsRefused) {
  // The strings with a NUL carry an explicit length, since a plain literal would end at that byte.
  // "\x85" stands apart from "abc" because a hex escape would otherwise take those letters as
  // further digits.
  const BytesCase cases[] = {
      {"empty", "", ""},
      {"tabs and both line ends", "a\tb\r\nc\fd\ne", "a\tb\r\nc\fd\ne"},
      {"UTF-8 stays", "\xC2\xB5m\t\xE2\x82\xAC\t\xF0\x9F\x98\x80", "\xC2\xB5m\t\xE2\x82\xAC\t\xF0\x9F\x98\x80"},
      {"Latin-1 becomes UTF-8", "\xB5m\t0.5\xB0", "\xC2\xB5m\t0.5\xC2\xB0"},
      {"an overlong form is Latin-1", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a cut sequence is Latin-1", "x\xE2\xA2", "x\xC3\xA2\xC2\xA2"},
      {"a NUL byte", std::string("0.5\t\0\t1", 7), std::nullopt},
      {"a NUL byte in UTF-8", std::string("\xC2\xB5\0", 3), std::nullopt},
      {"a control byte beside Latin-1", "\xB5\x01", std::nullopt},
      {"a C1 control", "\x85" "abc\xFF", std::nullopt},
      {"DEL beside Latin-1", "\xE9\x7F", std::nullopt},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GridTextFromBytes(c.bytes), c.text);
  }
}

TEST_F(GridTextFile, ADocumentFileIsRefusedAndTheGridStaysAsItWas) {
  const fs::path nm5 = fs::path(NIMBREL_TEST_DATA) / ".." / ".." / "examples" / "metal-lamellar-tm.nm5";
  const fs::path binary = dir / "binary.txt";
  std::ofstream(binary, std::ios::binary) << std::string("0.5\t1\r\n\x01\x02\xFE\xFF\x00\x00", 11);
  for (const fs::path& in : {nm5, binary}) {
    SCOPED_TRACE(in.string());
    ASSERT_TRUE(fs::exists(in));
    CFormResultsListWnd g;
    // Undo is off while the grid is filled, so its history starts empty and CanUndo below shows
    // whether the refused load recorded a step.
    g.EnableUndo(false);
    g.SetRowCount(2);
    g.SetColCount(2);
    g.SetCellText(0, 1, "kept");
    g.EnableUndo(true);
    rec.AnswerNextFile(in.string());
    EXPECT_FALSE(LoadGridFromText(g));
    EXPECT_EQ(rec.LastText(), "File " + in.string() + " is not a text file!");
    EXPECT_EQ(g.GetCellText(0, 1), "kept");
    EXPECT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(g.GetColCount(), 2);
    EXPECT_FALSE(g.CanUndo());
  }
}

}  // namespace
