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
    EXPECT_EQ(info.m_bShowSplash, !c.embedded && !c.automated);
  }
}

TEST(CommandLine, PrintToTakesPrinterDriverAndPort) {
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
  EXPECT_FALSE(IsSwitch("-"));
  EXPECT_FALSE(IsSwitch("--"));
  EXPECT_FALSE(IsSwitch("x.nm5"));
}

TEST(InstanceMessage, OnlyAnAbsolutePathOfTextIsTaken) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"a path and its line feed", "/home/u/a b.nm5\n", "/home/u/a b.nm5"},
      {"without the line feed", "/x.nm5", "/x.nm5"},
      {"CR LF", "/x.nm5\r\n", "/x.nm5"},
      {"a blank before the path", " /x.nm5\n", std::nullopt},
      {"a trailing blank is the path's", "/x.nm5 \n", "/x.nm5 "},
      {"UTF-8", "/d\xC3\xA9j\xC3\xA0.nm5\n", "/d\xC3\xA9j\xC3\xA0.nm5"},
      {"empty", "\n", std::nullopt},
      {"relative", "x.nm5\n", std::nullopt},
      {"a NUL would cut the path short", std::string("/a.nm5\0/etc/passwd\n", 19), std::nullopt},
      {"a control character", "/a\x1b[2J.nm5\n", std::nullopt},
      {"DEL", "/a\x7f.nm5\n", std::nullopt},
      {"two lines", "/a.nm5\n/b.nm5\n", std::nullopt},
      {"Latin-1", "/d\xe9j\xe0.nm5\n", std::nullopt},
      {"overlong slash", "/\xC0\xAF\n", std::nullopt},
      {"longest", "/" + std::string(kInstanceMessageMaxLine - 1, 'a'),
       "/" + std::string(kInstanceMessageMaxLine - 1, 'a')},
      {"too long", "/" + std::string(kInstanceMessageMaxLine, 'a'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFromInstanceMessage(c.line), c.path) << c.name;
}
