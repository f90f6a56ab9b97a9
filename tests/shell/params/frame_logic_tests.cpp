#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "../../StalledFifo.h"
#include "shell/params/DesktopRegistration.h"
#include "shell/params/FrameLogic.h"
#include "shell/params/RecentFileList.h"
#include "kit/text/CText.h"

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
  // Should the registration open it for writing, a reader lets it go on (late, so that
  // a registration that leaves it alone is never let go, however busy the machine).
  std::atomic<bool> done{false};
  std::atomic<bool> letGo{false};
  std::thread reader([&] {
    for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
      ::close(::open(desktop.c_str(), O_RDONLY | O_NONBLOCK));
      letGo = true;
    }
  });
  std::string error;
  EXPECT_FALSE(RegisterDocumentType(data, "/usr/local/bin/nimbrel", &error));
  done = true;
  reader.join();
  EXPECT_FALSE(letGo);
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

namespace {

// The arguments of an Exec value as a launcher reads them: the string escapes first
// (\s \n \t \r \\), then the quoting (double quotes, inside which \" \` \$ \\ stand
// for the character), then %% for %. Nothing when the value breaks those rules.
std::optional<std::vector<std::string>> ExecArguments(const std::string& value) {
  std::string s;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      s += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    const char e = value[i];
    s += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '\\' ? '\\' : '\0';
    if (s.back() == '\0') return std::nullopt;
  }
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (s[i] == '"') {
      for (++i;; ++i) {
        if (i == s.size()) return std::nullopt;
        if (s[i] == '"') break;
        if (s[i] == '\\') {
          if (++i == s.size() || std::string("\"`$\\").find(s[i]) == std::string::npos)
            return std::nullopt;
        }
        arg += s[i];
      }
      ++i;
    } else {
      for (; i < s.size() && s[i] != ' '; ++i) {
        if (std::string("\t\n\"'\\><~|&;$*?#()`").find(s[i]) != std::string::npos)
          return std::nullopt;  // reserved outside quotes
        arg += s[i];
      }
    }
    std::string unpercent;
    for (std::size_t k = 0; k < arg.size(); ++k) {
      unpercent += arg[k];
      if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    args.push_back(unpercent);
  }
  return args;
}

}  // namespace

// Whatever the program's folder is called, the entry's lines are its own and its Exec
// lines start that program: every character a shell or a launcher would read on its
// own is quoted, and a name the entry cannot hold (a line feed, which would begin a
// line of the name's choosing, other control characters, bytes that are no UTF-8)
// registers nothing.
TEST(DesktopRegistration, TheEntryNamesTheProgramWhateverItsFolderIsCalled) {
  struct Case {
    const char* what;
    std::string exe;
    bool bRegistered;
  };
  const Case cases[] = {
      {"plain", "/opt/nimbrel/bin/nimbrel", true},
      {"blanks and quotes", "/home/a b/it's \"q\"/nimbrel", true},
      {"shell characters", "/x/$(touch y)/`id`;&|<>~*?#/nimbrel", true},
      {"backslashes and percent", "/x\\y/100%/%f/nimbrel", true},
      {"an equals sign and text", "/data/Exec=n\xC3\xA4me/nimbrel", true},
      {"a line feed", "/tmp/dir\nExec=touch PWNED\nX-Junk=/nimbrel", false},
      {"a carriage return", "/tmp/dir\rExec=touch PWNED/nimbrel", false},
      {"a tab", "/tmp/a\tb/nimbrel", false},
      {"bytes that are no text", "/tmp/bad\xFF\xFE/nimbrel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const std::string data = home.Path() + "/share";
    std::string error;
    EXPECT_EQ(RegisterDocumentType(data, c.exe, &error), c.bRegistered) << error;
    EXPECT_EQ(DesktopEntryCanName(c.exe), c.bRegistered);
    if (!c.bRegistered) {
      EXPECT_FALSE(error.empty());
      EXPECT_FALSE(fs::exists(data + "/applications")) << "nothing is registered";
      EXPECT_FALSE(fs::exists(data + "/mime"));
      continue;
    }
    const std::string entry = ReadAll(data + "/applications/nimbrelv52.desktop");
    EXPECT_TRUE(kit::IsUtf8(entry));
    std::istringstream lines(entry);
    std::string line;
    std::set<std::string> keys;  // "group/key"
    std::string group;
    int execs = 0;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      if (line.front() == '[') {
        group = line;
        continue;
      }
      const std::size_t eq = line.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      const std::string key = line.substr(0, eq);
      EXPECT_TRUE(keys.insert(group + "/" + key).second) << "twice: " << key;
      if (key != "Exec") continue;
      const auto args = ExecArguments(line.substr(eq + 1));
      ASSERT_TRUE(args.has_value()) << line;
      ASSERT_GE(args->size(), 2u) << line;
      EXPECT_EQ(args->front(), c.exe);
      EXPECT_EQ(args->back(), "%f");
      ++execs;
    }
    EXPECT_EQ(execs, 2);
    EXPECT_EQ(keys, (std::set<std::string>{
                        "[Desktop Entry]/Type", "[Desktop Entry]/Name",
                        "[Desktop Entry]/GenericName", "[Desktop Entry]/Comment",
                        "[Desktop Entry]/Exec", "[Desktop Entry]/MimeType",
                        "[Desktop Entry]/Terminal", "[Desktop Entry]/Categories",
                        "[Desktop Entry]/Actions", "[Desktop Action Print]/Name",
                        "[Desktop Action Print]/Exec"}));
  }
}

// A link in place of the entry or the MIME file is replaced by the file: what it names
// (any file of the user's) is neither written nor removed, even when it already holds
// the text.
TEST(DesktopRegistration, ALinkInPlaceOfAFileIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    bool bMime;
    const char* target;  // what the link names holds; nullptr: nothing is there
    bool bTargetHoldsTheText;
  };
  const Case cases[] = {
      {"entry to another file", false, "the user's notes\n", false},
      {"MIME file to another file", true, "<xml/>\n", false},
      {"entry to a file that holds the text", false, nullptr, true},
      {"MIME file to nothing", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const std::string data = home.Path() + "/share";
    const std::string path = c.bMime ? MimePackagePath(data) : DesktopEntryPath(data);
    const std::string text = c.bMime ? MimePackageText() : DesktopEntryText("/usr/bin/nimbrel");
    const std::string target = home.Path() + "/elsewhere";
    fs::create_directories(fs::path(path).parent_path());
    if (c.target || c.bTargetHoldsTheText) {
      std::ofstream(target, std::ios::binary) << (c.bTargetHoldsTheText ? text : c.target);
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    fs::create_symlink(target, path);
    const FileIdentity before = IdentityOf(target);
    const std::string held = ReadAll(target);
    std::string error;
    bool written = false;
    ASSERT_TRUE(RegisterDocumentType(data, "/usr/bin/nimbrel", &error, &written)) << error;
    EXPECT_TRUE(written);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(ReadAll(path), text);
    EXPECT_EQ(IdentityOf(target), before);
    EXPECT_EQ(ReadAll(target), held);
    EXPECT_EQ(fs::exists(target), c.target || c.bTargetHoldsTheText);
    // The file gets the usual permission bits, not those of what the link named.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0777, 0600u);
  }
}

// The data directory follows the XDG rules: XDG_DATA_HOME only when it is an absolute
// path, else ~/.local/share, and none without an absolute HOME; a registration without
// one writes nothing anywhere (above all not below the working directory or /).
TEST(DesktopRegistration, TheDataDirectoryIsAbsoluteOrThereIsNone) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/share", "/home/u", "/x/share"},
      {"/x/share", nullptr, "/x/share"},
      {"share", "/home/u", "/home/u/.local/share"},
      {"./share", "/home/u/", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"share", nullptr, ""},
      {nullptr, "home/u", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataHomeFromEnvironment(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  TempDir cwd;
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.Path());
  for (const std::string data : {"", "share", "./share"}) {
    std::string error;
    EXPECT_FALSE(RegisterDocumentType(data, "/usr/bin/nimbrel", &error)) << data;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(UnregisterDocumentType(data, &error)) << data;
  }
  EXPECT_TRUE(fs::is_empty(cwd.Path()));
  fs::current_path(previous);
}
