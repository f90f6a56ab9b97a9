#include "kit/services/Services.h"

#include <cstdio>
#include <exception>

namespace kit {

// Icon and default-button bits are masked off first. Unlisted styles fall back to a lone OK, so
// the list is never empty, which DefaultAnswer relies on.
std::vector<int> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int DefaultAnswer(unsigned type) {
  const std::vector<int> buttons = ButtonsOf(type);
  // The shift turns the default-button bits into an index: MB_YESNO with MB_DEFBUTTON2 gives 1,
  // hence IDNO. An index past the last button, such as MB_DEFBUTTON3 on a plain OK box, falls back
  // to the first.
  const size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

// Ignores the default-button bits, so a plain MB_YESNO gives IDNO here but IDYES from
// DefaultAnswer.
int SafeAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

namespace {

// Empty parts are kept, because ParseFileFilter tells descriptions from patterns by position; an
// empty string gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type pos = s.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string TrimSpaces(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // The last search cannot fail once a first character was found. For two spaces, "*.txt" and a
  // space, it takes 6 - 2 + 1 = 5 characters.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> result;
  const std::vector<std::string> fields = Split(filter, '|');
  // "Text|*.txt; *.csv||" splits into four fields: the first two make an entry with two patterns,
  // and the empty third ends the loop.
  for (size_t i = 0; i < fields.size(); i += 2) {
    if (fields[i].empty()) break;
    FileFilter entry;
    entry.description = fields[i];
    if (i + 1 < fields.size()) {
      for (const std::string& p : Split(fields[i + 1], ';')) {
        const std::string pattern = TrimSpaces(p);
        if (!pattern.empty()) entry.patterns.push_back(pattern);
      }
    }
    // Also covers a pattern field that holds nothing but blanks and semicolons.
    if (entry.patterns.empty()) entry.patterns.push_back("*");
    result.push_back(std::move(entry));
  }
  return result;
}

namespace {

// Without a user interface: messages go to the standard error stream, every question
// gets its safe answer and every file dialog is cancelled.
class HeadlessServices final : public IServices {
 public:
  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return SafeAnswer(type);
  }
  std::optional<std::string> FileDialog(const FileDialogRequest&) override { return {}; }
  void BeginProgress(const std::string&, int) override {}
  void StepProgress(int) override {}
  void EndProgress() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

HeadlessServices g_headless;
// Not owned; null selects g_headless.
IServices* g_services = nullptr;

}  // namespace

IServices& Services() { return g_services ? *g_services : g_headless; }

IServices* SetServices(IServices* services) {
  // Handing the returned pointer back, null included, restores the earlier state, so nested
  // installations must be undone in reverse order.
  IServices* previous = g_services;
  g_services = services;
  return previous;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  return Services().MessageBox(text, caption, type);
}

int AfxMessageBox(const std::string& text, unsigned type) {
  return Services().MessageBox(text, kAppTitle, type);
}

bool Question(const std::string& text, const std::string& caption, unsigned type) {
  const int answer = Services().MessageBox(text, caption, type);
  // Retry and Ignore count as a refusal, just like No, Cancel and Abort.
  return answer == IDOK || answer == IDYES;
}

std::optional<std::string> GetOpenFileName(const std::string& filter,
                                           const std::string& defaultExt,
                                           const std::string& title, unsigned flags) {
  FileDialogRequest request;
  request.open = true;
  request.filter = filter;
  request.defaultExt = defaultExt;
  request.title = title;
  request.flags = flags;
  return Services().FileDialog(request);
}

std::optional<std::string> GetSaveFileName(const std::string& filter,
                                           const std::string& defaultExt,
                                           const std::string& fileName,
                                           const std::string& title, unsigned flags) {
  FileDialogRequest request;
  request.open = false;
  request.filter = filter;
  request.defaultExt = defaultExt;
  request.fileName = fileName;
  request.title = title;
  request.flags = flags;
  return Services().FileDialog(request);
}

bool RunCommand(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    // Must precede the catch-all, which has no object to take a text from.
    AfxMessageBox(e.what(), MB_OK | MB_ICONSTOP);
  } catch (...) {
    AfxMessageBox("An unknown error occurred.", MB_OK | MB_ICONSTOP);
  }
  // Reached only after a handler has shown its message, since success returns inside the try
  // block.
  return false;
}

}  // namespace kit
