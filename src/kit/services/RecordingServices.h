// Services for tests: records every message box, file dialog, progress and wait-cursor
// call and answers as the test scripted.
//
//   kit::RecordingServices rec;          // installed until rec goes out of scope
//   rec.AnswerNext(kit::IDNO);           // the next message box answers No
//   rec.AnswerNextFile("/tmp/out.txt");  // the next file dialog chooses this path
//   ... run the code under test ...
//   ASSERT_EQ(rec.messages.size(), 1u);
//   EXPECT_EQ(rec.messages[0].text, "Period must be > 0., setting = 1.");
//   EXPECT_EQ(rec.messages[0].caption, "Period Error");
//
// A message box without a scripted answer answers with its default button (what
// Enter would do: OK for a notice); a file dialog without one is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/Services.h"

namespace kit {

class RecordingServices : public IServices {
 public:
  struct Message {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
  };

  // Installs itself when install is true (the usual case) and restores the previous
  // services when destroyed.
  explicit RecordingServices(bool install = true) {
    if (install) {
      m_previous = SetServices(this);
      m_installed = true;
    }
  }
  ~RecordingServices() override {
    if (m_installed) SetServices(m_previous);
  }
  RecordingServices(const RecordingServices&) = delete;
  RecordingServices& operator=(const RecordingServices&) = delete;

  // Scripting: answers are used in order, one per call.
  void AnswerNext(int answer) { m_answers.push_back(answer); }
  void AnswerNextFile(std::optional<std::string> path) { m_files.push_back(std::move(path)); }

  // The recorded calls.
  std::vector<Message> messages;
  std::vector<FileDialogRequest> fileDialogs;
  std::vector<int> progressSteps;
  std::vector<std::string> progressTexts;  // one per BeginProgress
  int progressMaximum = 0;
  bool progressActive = false;
  int waitCursorDepth = 0;
  int waitCursorShown = 0;  // Begin calls that showed the cursor (depth 0 -> 1)

  // The last message's text, or "" when there was none.
  std::string LastText() const { return messages.empty() ? std::string() : messages.back().text; }
  std::string LastCaption() const {
    return messages.empty() ? std::string() : messages.back().caption;
  }
  void Clear() {
    messages.clear();
    fileDialogs.clear();
    progressSteps.clear();
    progressTexts.clear();
    m_answers.clear();
    m_files.clear();
  }

  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    int answer = DefaultAnswer(type);
    if (!m_answers.empty()) {
      answer = m_answers.front();
      m_answers.pop_front();
    }
    messages.push_back({text, caption, type, answer});
    return answer;
  }

  std::optional<std::string> FileDialog(const FileDialogRequest& request) override {
    fileDialogs.push_back(request);
    if (m_files.empty()) return std::nullopt;
    std::optional<std::string> path = std::move(m_files.front());
    m_files.pop_front();
    return path;
  }

  void BeginProgress(const std::string& text, int maximum) override {
    progressTexts.push_back(text);
    progressMaximum = maximum;
    progressActive = true;
  }
  void StepProgress(int value) override { progressSteps.push_back(value); }
  void EndProgress() override { progressActive = false; }

  void BeginWaitCursor() override {
    if (waitCursorDepth++ == 0) ++waitCursorShown;
  }
  void EndWaitCursor() override {
    if (waitCursorDepth > 0) --waitCursorDepth;
  }

 private:
  std::deque<int> m_answers;
  std::deque<std::optional<std::string>> m_files;
  IServices* m_previous = nullptr;
  bool m_installed = false;
};

}  // namespace kit
