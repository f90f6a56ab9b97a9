// The application's command line, read the way the framework's standard parser reads
// it: a file name, print and print-to switches, registration switches and the
// embedding and automation switches.
//
// A switch is written "-x" or "/x" ("--x" is taken too). Since "/" also starts every
// absolute path on this system, an argument beginning with "/" is a switch only when
// the rest is one of the known switch names; otherwise it is a file name. Switch names
// "p", "pt" and "dde" must be written in lower case, the others in any case. Unknown
// switches are ignored.
//
//   nimbrel file.nm5                        open the document
//   nimbrel /p file.nm5                     print it on the default printer and end
//   nimbrel /pt file.nm5 printer [driver] [port]
//                                           print it on the named printer and end
//   nimbrel /Register  (or /Regserver)      register the document type and end
//   nimbrel /Unregister (or /Unregserver)   remove the registration and end
//   nimbrel /Embedding, /Automation         end at once (no counterpart here)
#pragma once

#include <string>
#include <vector>

namespace params {

class CCommandLineInfo {
 public:
  enum ShellCommand {
    FileNew,
    FileOpen,
    FilePrint,
    FilePrintTo,
    FileDDE,
    AppRegister,
    AppUnregister,
    FileNothing,
  };

  ShellCommand m_nShellCommand = FileNew;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  bool m_bShowSplash = true;
  std::string m_strFileName;
  std::string m_strPrinterName;
  std::string m_strDriverName;
  std::string m_strPortName;

  // One argument: bFlag when it is a switch (its name without the leading "-" or "/"),
  // bLast for the last argument.
  void ParseParam(const std::string& strParam, bool bFlag, bool bLast);
};

// Whether an argument is a switch, and its name when it is.
bool IsSwitch(const std::string& strArg, std::string* pName = nullptr);

// Parses the arguments after the program name.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arArgs);

}  // namespace params
