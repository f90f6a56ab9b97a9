// Writing the materials file, with the second try in another directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/services/RecordingServices.h"
#include "materials/presenters/MaterialsWriter.h"

namespace fs = std::filesystem;

namespace {

// Checks how the materials database gets to disk and what the user is told when that goes wrong. A
// fixture builds a scratch directory and a database holding one extra entry, the test calls the
// writer, and the outcome is read from two places: the file on disk and the messages and file
// dialogs gathered in rec. Answers the user would give must be queued in rec before the call that
// asks for them. A derived fixture adds a second reader that writes the same file first, so that
// the two programs' copies conflict.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the directories of different cases apart. The same path can come back
    // in a later run, so leftovers are removed before the directory is made.
    dir = fs::temp_directory_path() /
          ("nimbrel-matwriter-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // The name of a parameterised test holds a slash (BothChangedAsks/Yes), which makes dir two
    // levels deep; create_directories makes the missing parents as well.
    fs::create_directories(dir / "other");
    // The stream is a temporary and closes at the end of the statement, so the file is on disk
    // before a test uses it as a path component.
    std::ofstream(dir / "blocker") << "a file where a directory should be";
    db.AddDefaults();
    db.m_arConstant.push_back({"Written", 2.5, 0.125});
  }
  void TearDown() override { fs::remove_all(dir); }
  // A path that cannot be written: its directory is a file.
  std::string Unwritable() const { return (dir / "blocker" / "Nimbrel.ini").string(); }
  // Position 3 is a stricter test than mere presence: AddDefaults gives three constants (0 to 2)
  // and SetUp appends "Written" after them, so the defaults must have been written and read back
  // in order too.
  bool HoldsTheEntry(const fs::path& p) const {
    CMaterials back;
    ReadMaterialsFile(back, p.string());
    return back.FindName(MODEL_CONSTANT, "Written") == 3;
  }

  fs::path dir;
  CMaterials db;
  // Not passed to the calls under test, yet their messages and dialogs arrive here. GoogleTest
  // builds a new fixture for each test, so the counts start from zero.
  kit::RecordingServices rec;
};

TEST_F(Writer, WritesToTheFilesPath) {
  CMaterialsFile file((dir / "Nimbrel.ini").string());
  EXPECT_TRUE(WriteMaterialsWithRetry(db, file));
  EXPECT_TRUE(HoldsTheEntry(dir / "Nimbrel.ini"));
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_TRUE(rec.fileDialogs.empty());
}

TEST_F(Writer, FailureAsksForAnotherDirectoryAndKeepsOnlyItsDirectory) {
  CMaterialsFile file(Unwritable());
  // The queued answer names a file other than Nimbrel.ini, which lets the checks below tell the
  // chosen directory from the chosen name.
  rec.AnswerNextFile((dir / "other" / "chosen.ini").string());
  EXPECT_TRUE(WriteMaterialsWithRetry(db, file));
  // ASSERT rather than EXPECT, since the next lines index messages[0] and must not run on an empty
  // list.
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "ERROR opening NIMBREL.INI, unable to initialize");
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  ASSERT_EQ(rec.fileDialogs.size(), 1u);
  const kit::FileDialogRequest& req = rec.fileDialogs[0];
  EXPECT_FALSE(req.open);
  EXPECT_EQ(req.fileName, "Nimbrel");
  EXPECT_EQ(req.defaultExt, ".ini");
  EXPECT_EQ(req.filter, "INI Files (*.ini)|*.ini|All Files (*.*)|*.*||");
  EXPECT_TRUE(req.flags & kit::OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(HoldsTheEntry(dir / "other" / "Nimbrel.ini"));
  EXPECT_FALSE(fs::exists(dir / "other" / "chosen.ini"));
  EXPECT_EQ(file.GetPath(), Unwritable());  // later reads and writes keep their place
}

TEST_F(Writer, CancelWritesNothing) {
  CMaterialsFile file(Unwritable());
  EXPECT_FALSE(WriteMaterialsWithRetry(db, file));  // no scripted file: cancelled
  EXPECT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.fileDialogs.size(), 1u);
}

TEST_F(Writer, AFailedSecondTryIsReportedToo) {
  CMaterialsFile file(Unwritable());
  // "blocker" is a file, so this path fails like the first one. Exactly two messages and a false
  // result show that there is no third round.
  rec.AnswerNextFile((dir / "blocker" / "x.ini").string());
  EXPECT_FALSE(WriteMaterialsWithRetry(db, file));
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[1].text, "ERROR opening NIMBREL.INI, unable to initialize");
}

}  // namespace

namespace {

// A read that found damage is told once, under "NIMBREL ERROR", naming the line and
// the backup; a sound read tells nothing.
TEST_F(Writer, ADamagedReadIsTold) {
  const fs::path path = dir / "Nimbrel.ini";
  std::ofstream(path) << "[CONSTANTS]\ntotal = 2\nA: 1, 0\nB: 2, 0\nC: 3, 0\n";
  CMaterialsFile file(path.string());
  CMaterials read;
  file.Read(read);
  EXPECT_TRUE(TellMaterialsReadDamage(file));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  EXPECT_EQ(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_OK);
  EXPECT_EQ(rec.messages[0].text,
            "The materials file " + path.string() +
                " was not read whole: some of what it holds is not in use (line 5: passed over (an "
                "entry beyond the \"total =\" of [CONSTANTS])). The materials that could be read are in use. When the "
                "materials are next written, the file as it is now is kept as " +
                path.string() + ".bak.");

  std::ofstream(path, std::ios::trunc) << "[CONSTANTS]\ntotal = 1\nA: 1, 0\n";
  // The same object reads again, so the damage found before must be forgotten: the verdict belongs
  // to the latest read.
  file.Read(read);
  EXPECT_FALSE(TellMaterialsReadDamage(file));
  EXPECT_EQ(rec.messages.size(), 1u);
}

}  // namespace

namespace {

// Another program rewrote the file after this one read it (here: another reader of the
// same file that wrote first, adding "Theirs").
class ChangedElsewhere : public Writer, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Writer::SetUp();
    path = (dir / "Nimbrel.ini").string();
    std::ofstream(path) << "[CONSTANTS]\ntotal = 1\nOnes: 1, 0\n";
    file = CMaterialsFile(path);
    // This load has to come before the other reader's write; file then remembers a state of the
    // disk that is out of date by the time a test starts.
    file.LoadOnce(mine);
    CMaterialsFile other(path);
    CMaterials theirs;
    other.LoadOnce(theirs);
    theirs.m_arConstant.push_back({"Theirs", 1.8, 0});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without the
    // conflict in place.
    ASSERT_TRUE(other.Write(theirs));
    theirText = FormatMaterialsFile(theirs);
  }
  std::string Text() const {
    // Binary mode keeps line ends as they are on disk, for a byte-by-byte comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string path;
  CMaterialsFile file;
  CMaterials mine;
  std::string theirText;
};

// Being a TEST_F, this case runs once and has no parameter, so neither it nor SetUp may call
// GetParam(). The true result here means that nothing was left to save, not that the file was
// written.
TEST_F(ChangedElsewhere, NothingNewHereLeavesItWithoutAWord) {
  EXPECT_TRUE(WriteMaterialsWithRetry(mine, file));
  EXPECT_EQ(Text(), theirText);
  EXPECT_TRUE(rec.messages.empty());
}

// Both changed: the user is asked; Yes writes this program's materials, No leaves the
// other's file, and later writes with nothing newer do not ask again.
TEST_P(ChangedElsewhere, BothChangedAsks) {
  mine.m_arConstant.push_back({"Mine", 2.2, 0});
  rec.AnswerNext(GetParam());
  EXPECT_EQ(WriteMaterialsWithRetry(mine, file), GetParam() == kit::IDYES);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, ChangedElsewhereQuestion(path));
  EXPECT_NE(rec.messages[0].text.find(path + " was changed by another program"), std::string::npos);
  EXPECT_EQ(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_YESNO);
  // The two lists are not merged. On Yes the file holds "Ones" and "Mine", and "Theirs" is gone,
  // because mine was loaded before that entry was written.
  const std::string expected = GetParam() == kit::IDYES ? FormatMaterialsFile(mine) : theirText;
  EXPECT_EQ(Text(), expected);
  // No answer is queued for this call; the message count staying at 1 shows that none was needed,
  // after Yes as after No.
  WriteMaterialsWithRetry(mine, file);  // the next window closing
  EXPECT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(Text(), expected);
  EXPECT_FALSE(fs::exists(path + ".bak"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ChangedElsewhere, ::testing::Values(kit::IDYES, kit::IDNO),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The returned text becomes the end of the test's name, where
                           // GoogleTest accepts just letters, digits and underscores.
                           return info.param == kit::IDYES ? std::string("Yes") : std::string("No");
                         });

}  // namespace
