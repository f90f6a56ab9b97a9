/*
 * Checks the user-interface services that the program reaches through free functions such as
 * MessageBox and GetOpenFileName. These calls go to one process-wide current service object: a
 * headless default when none is set, or a recorder that logs calls and replies from a script. A
 * recorder installs itself on construction and puts the former object back on destruction, so
 * tests depend on scopes being properly nested. The pure helpers for filter strings and button
 * sets are checked by tables, and the last test covers how commands report exceptions.
 */
#include "kit/services/RecordingServices.h"
#include "kit/services/Services.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kit::FileFilter;

struct FilterCase {
  const char* filter;
  std::vector<FileFilter> expected;
};

TEST(ServicesTest, ParsesFrameworkFilterStrings) {
  // Fields between bars alternate between a description and its patterns. Patterns are split at
  // semicolons and trimmed, so "*.txt; *.dat" becomes two entries; those in the description's
  // parentheses are left as text.
  const FilterCase cases[] = {
      {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
       {{"Text Files (*.txt)", {"*.txt"}}, {"All Files (*.*)", {"*.*"}}}},
      // One trailing bar only.
      {"Fields (*.txt)|*.txt|all (*.*)|*.*|",
       {{"Fields (*.txt)", {"*.txt"}}, {"all (*.*)", {"*.*"}}}},
      // No trailing bar at all.
      {"NM4 Files (*.nm4)|*.nm4", {{"NM4 Files (*.nm4)", {"*.nm4"}}}},
      // Several patterns in one field.
      {"Data (*.txt;*.dat)|*.txt; *.dat||", {{"Data (*.txt;*.dat)", {"*.txt", "*.dat"}}}},
      // A description without patterns matches everything.
      {"Anything", {{"Anything", {"*"}}}},
      {"", {}},
      {"||", {}},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(kit::ParseFileFilter(c.filter), c.expected) << c.filter;
  }
}

// The default answer follows the MB_DEFBUTTON flags, while the safe one is the choice that
// declines: for MB_YESNO they are IDYES and IDNO.
struct AnswerCase {
  unsigned type;
  std::vector<int> buttons;
  int defaultAnswer;
  int safeAnswer;
};

TEST(ServicesTest, ButtonsDefaultsAndSafeAnswers) {
  const AnswerCase cases[] = {
      {kit::MB_OK, {kit::IDOK}, kit::IDOK, kit::IDOK},
      {kit::MB_OK | kit::MB_ICONSTOP, {kit::IDOK}, kit::IDOK, kit::IDOK},
      {kit::MB_OKCANCEL, {kit::IDOK, kit::IDCANCEL}, kit::IDOK, kit::IDCANCEL},
      {kit::MB_OKCANCEL | kit::MB_DEFBUTTON2, {kit::IDOK, kit::IDCANCEL}, kit::IDCANCEL,
       kit::IDCANCEL},
      {kit::MB_YESNO | kit::MB_ICONQUESTION, {kit::IDYES, kit::IDNO}, kit::IDYES, kit::IDNO},
      {kit::MB_YESNOCANCEL | kit::MB_DEFBUTTON3, {kit::IDYES, kit::IDNO, kit::IDCANCEL},
       kit::IDCANCEL, kit::IDCANCEL},
      {kit::MB_RETRYCANCEL, {kit::IDRETRY, kit::IDCANCEL}, kit::IDRETRY, kit::IDCANCEL},
      {kit::MB_ABORTRETRYIGNORE, {kit::IDABORT, kit::IDRETRY, kit::IDIGNORE}, kit::IDABORT,
       kit::IDABORT},
      // A default button past the last one falls back to the first.
      {kit::MB_OK | kit::MB_DEFBUTTON3, {kit::IDOK}, kit::IDOK, kit::IDOK},
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(kit::ButtonsOf(c.type), c.buttons) << c.type;
    EXPECT_EQ(kit::DefaultAnswer(c.type), c.defaultAnswer) << c.type;
    EXPECT_EQ(kit::SafeAnswer(c.type), c.safeAnswer) << c.type;
  }
}

TEST(ServicesTest, HeadlessDefaultTakesTheSafeChoice) {
  // SetServices returns the object that was installed before; null here shows that no earlier test
  // left its recorder in place.
  ASSERT_EQ(kit::SetServices(nullptr), nullptr);
  testing::internal::CaptureStderr();
  // With OK as the sole button, the safe answer can only be IDOK.
  EXPECT_EQ(kit::MessageBox("Parameter Start<Stop with Inc<=0", "RUN Error"), kit::IDOK);
  EXPECT_FALSE(kit::Question("This action will clear the entire grid, continue?",
                             "RESULTS GRID WARNING", kit::MB_YESNO));
  EXPECT_EQ(kit::AfxMessageBox("proceed?", kit::MB_OKCANCEL), kit::IDCANCEL);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[RUN Error] Parameter Start<Stop with Inc<=0"), std::string::npos);
  // AfxMessageBox takes no caption, so the application's name stands in the brackets.
  EXPECT_NE(err.find("[NimbrelV52] proceed?"), std::string::npos);
  EXPECT_FALSE(kit::GetOpenFileName("Text Files (*.txt)|*.txt||").has_value());
  kit::WaitCursor wait;  // harmless without a user interface
}

TEST(ServicesTest, RecorderCapturesAndAnswersAsScripted) {
  kit::RecordingServices rec;
  EXPECT_EQ(&kit::Services(), &rec);
  // A scripted answer serves one message. Later ones get the default button, unlike the headless
  // services, which take the safe one: the same MB_YESNO question is answered IDYES here.
  rec.AnswerNext(kit::IDNO);
  EXPECT_FALSE(kit::Question("This action will clear grid selection, continue?",
                             "RESULTS GRID WARNING", kit::MB_YESNO));
  // Unscripted: the default button.
  EXPECT_TRUE(kit::Question("Go on?", "Q", kit::MB_YESNO));
  EXPECT_EQ(kit::MessageBox("Select columns to plot", "Chart",
                            kit::MB_OKCANCEL | kit::MB_DEFBUTTON2),
            kit::IDCANCEL);
  EXPECT_EQ(kit::AfxMessageBox("Must keep at least two entries"), kit::IDOK);

  // ASSERT stops the test before the indexing below could run past the end.
  ASSERT_EQ(rec.messages.size(), 4u);
  EXPECT_EQ(rec.messages[0].text, "This action will clear grid selection, continue?");
  EXPECT_EQ(rec.messages[0].caption, "RESULTS GRID WARNING");
  EXPECT_EQ(rec.messages[0].type, kit::MB_YESNO);
  EXPECT_EQ(rec.messages[0].answer, kit::IDNO);
  EXPECT_EQ(rec.messages[1].answer, kit::IDYES);
  EXPECT_EQ(rec.LastCaption(), "NimbrelV52");
  EXPECT_EQ(rec.LastText(), "Must keep at least two entries");
}

TEST(ServicesTest, RecorderScriptsFileDialogs) {
  kit::RecordingServices rec;
  // Save and open dialogs draw on one queue in call order: the save dialog gets the path, the
  // first open dialog the nullopt, which means cancelled, and the second finds the queue empty.
  rec.AnswerNextFile("/tmp/grid.txt");
  rec.AnswerNextFile(std::nullopt);
  EXPECT_EQ(kit::GetSaveFileName("Fields (*.txt)|*.txt|all (*.*)|*.*|", "txt", "", "Save Complex E-fields"),
            "/tmp/grid.txt");
  EXPECT_FALSE(kit::GetOpenFileName("NM4 Files (*.nm4)|*.nm4", ".nm4").has_value());
  EXPECT_FALSE(kit::GetOpenFileName("x|*.x").has_value());  // unscripted: cancelled
  ASSERT_EQ(rec.fileDialogs.size(), 3u);
  EXPECT_FALSE(rec.fileDialogs[0].open);
  EXPECT_EQ(rec.fileDialogs[0].title, "Save Complex E-fields");
  EXPECT_EQ(rec.fileDialogs[0].defaultExt, "txt");
  // No flags were passed, so these are the defaults: saving asks before overwriting, opening
  // requires an existing file.
  EXPECT_EQ(rec.fileDialogs[0].flags, kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(rec.fileDialogs[1].open);
  EXPECT_EQ(rec.fileDialogs[1].filter, "NM4 Files (*.nm4)|*.nm4");
  EXPECT_EQ(rec.fileDialogs[1].flags, kit::OFN_HIDEREADONLY | kit::OFN_FILEMUSTEXIST);
}

TEST(ServicesTest, RecordersNestAndRestore) {
  kit::IServices* before = &kit::Services();
  {
    kit::RecordingServices outer;
    {
      kit::RecordingServices inner;
      kit::AfxMessageBox("inner");
      EXPECT_EQ(inner.messages.size(), 1u);
    }
    EXPECT_EQ(&kit::Services(), &outer);
    kit::AfxMessageBox("outer");
    EXPECT_EQ(outer.messages.size(), 1u);
    {
      // With false the recorder does not install itself, so the outer one stays current until
      // ScopedServices takes over.
      kit::RecordingServices detached(false);
      EXPECT_EQ(&kit::Services(), &outer);
      // Declared after the recorder it points to, so it is destroyed first and restores the outer
      // one while both still exist.
      kit::ScopedServices scope(&detached);
      EXPECT_EQ(&kit::Services(), &detached);
    }
    EXPECT_EQ(&kit::Services(), &outer);
  }
  EXPECT_EQ(&kit::Services(), before);
}

TEST(ServicesTest, ProgressAndNestedWaitCursor) {
  kit::RecordingServices rec;
  {
    kit::WaitCursor a;
    kit::WaitCursor b;
    // Both cursors are alive, so the depth is 2, but the cursor counts as shown once: the nested
    // one adds no second showing.
    EXPECT_EQ(rec.waitCursorDepth, 2);
  }
  EXPECT_EQ(rec.waitCursorDepth, 0);
  EXPECT_EQ(rec.waitCursorShown, 1);
  kit::Services().BeginProgress("Reading", 10);
  kit::Services().StepProgress(5);
  kit::Services().StepProgress(10);
  EXPECT_TRUE(rec.progressActive);
  kit::Services().EndProgress();
  EXPECT_FALSE(rec.progressActive);
  // The maximum and the steps remain readable after EndProgress; only the active flag is reset.
  EXPECT_EQ(rec.progressMaximum, 10);
  EXPECT_EQ(rec.progressSteps, (std::vector<int>{5, 10}));
}

TEST(ServicesTest, RunCommandReportsExceptionsInTheApplicationsBox) {
  kit::RecordingServices rec;
  bool ran = false;
  EXPECT_TRUE(kit::RunCommand([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(rec.messages.empty());

  // at(7) on three elements throws std::out_of_range. RunCommand catches it, shows one stop box
  // and returns false instead of letting it escape.
  EXPECT_FALSE(kit::RunCommand([] { (void)std::vector<int>(3).at(7); }));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "NimbrelV52");
  EXPECT_EQ(rec.messages[0].type, kit::MB_OK | kit::MB_ICONSTOP);
  EXPECT_FALSE(rec.messages[0].text.empty());

  // An int is not a std::exception, so this needs a catch for any type; it too must end in a
  // message, the second one.
  EXPECT_FALSE(kit::RunCommand([] { throw 42; }));
  EXPECT_EQ(rec.messages.size(), 2u);
}

}  // namespace
