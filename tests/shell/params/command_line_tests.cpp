/*
 * Pins down how start arguments become a shell command with its file and printer names, and how a
 * document path travels to another instance as one line of text. ParseCommandLine is checked
 * through tables of arguments, IsSwitch on single words. For the messages, InstanceMessageFromPath
 * escapes a path and PathFromInstanceMessage must give back the same bytes or refuse the line.
 * Both directions share the limit kInstanceMessageMaxLine, so the boundary cases are computed from
 * it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/params/CommandLineInfo.h"
#include "shell/params/InstanceMessage.h"

using namespace params;
using Cmd = CCommandLineInfo;

TEST(CommandLine, SwitchesInBothFormsAndFileNames) {
  struct Case {
    std::vector<std::string> args;
    Cmd::ShellCommand command;
    std::string file;
    bool embedded;
    bool automated;
  };
  // Unrecognised arguments fare differently by form: "/P" becomes the file name and, as the first
  // name wins, g.nm5 after it is ignored, while "-unknown" is dropped and g.nm5 is opened. The
  // register and embedding words, unlike "p", match in either case.
  const Case cases[] = {
      {{}, Cmd::FileNew, "", false, false},
      {{"grating.nm5"}, Cmd::FileOpen, "grating.nm5", false, false},
      {{"/home/u/grating.nm5"}, Cmd::FileOpen, "/home/u/grating.nm5", false, false},
      {{"/p", "g.nm5"}, Cmd::FilePrint, "g.nm5", false, false},
      {{"-p", "g.nm5"}, Cmd::FilePrint, "g.nm5", false, false},
      {{"--p", "g.nm5"}, Cmd::FilePrint, "g.nm5", false, false},
      {{"/P", "g.nm5"}, Cmd::FileOpen, "/P", false, false},  // "p" is case-sensitive
      {{"-pt", "g.nm5", "lp0"}, Cmd::FilePrintTo, "g.nm5", false, false},
      {{"/Register"}, Cmd::AppRegister, "", false, false},
      {{"-regserver"}, Cmd::AppRegister, "", false, false},
      {{"/UNREGISTER"}, Cmd::AppUnregister, "", false, false},
      {{"-Unregserver"}, Cmd::AppUnregister, "", false, false},
      {{"/Embedding"}, Cmd::FileNew, "", true, false},
      {{"-embedding"}, Cmd::FileNew, "", true, false},
      {{"/Automation"}, Cmd::FileNew, "", false, true},
      {{"-dde"}, Cmd::FileDDE, "", false, false},
      {{"-unknown", "g.nm5"}, Cmd::FileOpen, "g.nm5", false, false},
      {{"a.nm5", "b.nm5"}, Cmd::FileOpen, "a.nm5", false, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const CCommandLineInfo info = ParseCommandLine(c.args);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
    EXPECT_EQ(info.m_bRunAutomated, c.automated);
    // The splash screen depends on these two flags alone; even the register commands leave it on.
    EXPECT_EQ(info.m_bShowSplash, !c.embedded && !c.automated);
  }
}

TEST(CommandLine, PrintToTakesPrinterDriverAndPort) {
  // The names are taken by position: file, printer, driver, port. A fifth one is dropped without
  // disturbing the others, and the leading slash of the file's path does not make it a switch.
  const CCommandLineInfo info =
      ParseCommandLine({"/pt", "/data/g.nm5", "Office Laser", "driver", "port", "extra"});
  EXPECT_EQ(info.m_nShellCommand, Cmd::FilePrintTo);
  EXPECT_EQ(info.m_strFileName, "/data/g.nm5");
  EXPECT_EQ(info.m_strPrinterName, "Office Laser");
  EXPECT_EQ(info.m_strDriverName, "driver");
  EXPECT_EQ(info.m_strPortName, "port");
}

TEST(CommandLine, WhatCountsAsASwitch) {
  std::string name;
  EXPECT_TRUE(IsSwitch("/pt", &name));
  EXPECT_EQ(name, "pt");
  EXPECT_TRUE(IsSwitch("-anything", &name));
  EXPECT_EQ(name, "anything");
  EXPECT_FALSE(IsSwitch("/tmp/x.nm5"));
  // A dash or two with no name behind them are not switches.
  EXPECT_FALSE(IsSwitch("-"));
  EXPECT_FALSE(IsSwitch("--"));
  EXPECT_FALSE(IsSwitch("x.nm5"));
}

TEST(InstanceMessage, OnlyAnEscapedAbsolutePathIsTaken) {
  const std::size_t max = kInstanceMessageMaxLine;
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> path;
  };
  // The limit counts the line feed even when it was not sent. A slash, max - 2 letters and a line
  // feed make exactly max bytes and pass; a slash and max - 1 letters are also max bytes but leave
  // no room for the line feed, so they are refused. The NUL case passes its length of 19 because a
  // plain literal would end at the NUL.
  const Case cases[] = {
      {"a path and its line feed", "/home/u/a b.nm5\n", "/home/u/a b.nm5"},
      {"without the line feed", "/x.nm5", "/x.nm5"},
      {"CR LF", "/x.nm5\r\n", "/x.nm5"},
      {"a blank before the path", " /x.nm5\n", std::nullopt},
      {"a trailing blank is the path's", "/x.nm5 \n", "/x.nm5 "},
      {"UTF-8 as it is", "/d\xC3\xA9j\xC3\xA0.nm5\n", "/d\xC3\xA9j\xC3\xA0.nm5"},
      {"escaped UTF-8", "/d%C3%A9j%C3%A0.nm5\n", "/d\xC3\xA9j\xC3\xA0.nm5"},
      {"a line feed in the name", "/dir/nl%0Ax.nm5\n", "/dir/nl\nx.nm5"},
      {"a name ending in CR", "/x.nm5%0D\n", "/x.nm5\r"},
      {"bytes that are no UTF-8", "/bad%FF%FE.nm5\n", "/bad\xFF\xFE.nm5"},
      {"raw bytes that are no UTF-8", "/d\xE9j\xE0.nm5\n", "/d\xE9j\xE0.nm5"},
      {"a percent sign", "/100%25.nm5\n", "/100%.nm5"},
      {"lower-case hex", "/a%0d%ff\n", "/a\r\xFF"},
      {"empty", "\n", std::nullopt},
      {"relative", "x.nm5\n", std::nullopt},
      {"escaped but relative", "x%2F.nm5\n", std::nullopt},
      {"a NUL would cut the path short", std::string("/a.nm5\0/etc/passwd\n", 19), std::nullopt},
      {"an escaped NUL", "/a.nm5%00/etc/passwd\n", std::nullopt},
      {"a raw line feed", "/dir/nl\nx.nm5\n", std::nullopt},
      {"a raw CR", "/dir/cr\rx.nm5\n", std::nullopt},
      {"a control character", "/a\x1b[2J.nm5\n", std::nullopt},
      {"DEL", "/a\x7f.nm5\n", std::nullopt},
      {"a bad escape", "/a%G0.nm5\n", std::nullopt},
      {"a cut escape", "/a%4\n", std::nullopt},
      {"a percent sign at the end", "/a%", std::nullopt},
      {"longest", "/" + std::string(max - 2, 'a') + "\n", "/" + std::string(max - 2, 'a')},
      {"longest, its line feed not sent", "/" + std::string(max - 2, 'a'),
       "/" + std::string(max - 2, 'a')},
      {"one byte too long", "/" + std::string(max - 1, 'a') + "\n", std::nullopt},
      {"one byte too long without its line feed", "/" + std::string(max - 1, 'a'), std::nullopt},
      {"70,002 bytes", "/" + std::string(70000, 'a') + "\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFromInstanceMessage(c.line), c.path) << c.name;
}

TEST(InstanceMessage, EveryByteButNulArrivesAsSent) {
  std::string every = "/";
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  // The name with a literal "%0A" shows why percent signs must be escaped too: sent as it is, it
  // would come back as a line feed.
  const std::string names[] = {"/dir/nl\nx.nm5", "/dir/cr.nm5\r", "/bad\xFF\xFE.nm5",
                               "/100%.nm5",      "/a b/%0A.nm5", every};
  for (const std::string& name : names) {
    const std::optional<std::string> line = InstanceMessageFromPath(name);
    ASSERT_TRUE(line) << name;
    // One line of printable ASCII: nothing in it can end it early or be cut off.
    ASSERT_EQ(line->back(), '\n');
    // Stops before the last byte, the line feed that ends the message.
    for (std::size_t i = 0; i + 1 < line->size(); ++i) {
      const auto c = static_cast<unsigned char>((*line)[i]);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << " at " << i;
    }
    EXPECT_EQ(PathFromInstanceMessage(*line), name);
  }
  // What cannot be handed over: the second start then opens the file itself.
  EXPECT_FALSE(InstanceMessageFromPath(""));
  EXPECT_FALSE(InstanceMessageFromPath("x.nm5"));
  EXPECT_FALSE(InstanceMessageFromPath(std::string("/a\0b", 4)));
  // Each byte of this name takes three in the line.
  const std::string wide = "/" + std::string(kInstanceMessageMaxLine / 3, '\xFF');
  // With a limit of 100, 33 such bytes need 1 + 99 + 1 = 101 and are refused, while 32 need 98 and
  // fit. A limit with remainder 2 on division by 3, such as 101, would let the first name fit
  // exactly, and this count would have to change.
  EXPECT_FALSE(InstanceMessageFromPath(wide));
  EXPECT_TRUE(InstanceMessageFromPath(wide.substr(0, wide.size() - 1)));
}
