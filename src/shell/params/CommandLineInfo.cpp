/*
 * Turns the program's arguments into one CCommandLineInfo. ParseCommandLine walks them in order,
 * lets IsSwitch tell switches from file names and hands each to ParseParam, which fills the
 * fields. Order matters: a second name is kept only once "pt" has been seen, and the last argument
 * settles the final command and the splash flag.
 */
#include "shell/params/CommandLineInfo.h"

#include <cctype>

namespace params {
namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  // The loop stops at the end of the shorter string, so both must have ended: "Reg" does not match
  // "Register".
  return i == a.size() && b[i] == '\0';
}

bool IsKnownSwitch(const std::string& name) {
  return name == "p" || name == "pt" || name == "dde" || EqualsNoCase(name, "Register") ||
         EqualsNoCase(name, "Regserver") || EqualsNoCase(name, "Unregister") ||
         EqualsNoCase(name, "Unregserver") || EqualsNoCase(name, "Embedding") ||
         EqualsNoCase(name, "Automation");
}

}  // namespace

bool IsSwitch(const std::string& strArg, std::string* pName) {
  // A lone "-" or "/" counts as a file name, and so does "--", whose name would be empty. *pName
  // is set only when the result is true.
  if (strArg.size() < 2) return false;
  std::string name;
  if (strArg[0] == '-') {
    name = strArg.substr(strArg[1] == '-' ? 2 : 1);
    if (name.empty()) return false;
  } else if (strArg[0] == '/') {
    name = strArg.substr(1);
    if (!IsKnownSwitch(name)) return false;
  } else {
    return false;
  }
  if (pName) *pName = name;
  return true;
}

void CCommandLineInfo::ParseParam(const std::string& strParam, bool bFlag, bool bLast) {
  if (bFlag) {
    if (strParam == "pt") {
      m_nShellCommand = FilePrintTo;
    } else if (strParam == "p") {
      m_nShellCommand = FilePrint;
    } else if (EqualsNoCase(strParam, "Register") || EqualsNoCase(strParam, "Regserver")) {
      m_nShellCommand = AppRegister;
    } else if (EqualsNoCase(strParam, "Unregister") || EqualsNoCase(strParam, "Unregserver")) {
      m_nShellCommand = AppUnregister;
    } else if (strParam == "dde") {
      m_nShellCommand = FileDDE;
    } else if (EqualsNoCase(strParam, "Embedding")) {
      m_bRunEmbedded = true;
      m_bShowSplash = false;
    } else if (EqualsNoCase(strParam, "Automation")) {
      m_bRunAutomated = true;
      m_bShowSplash = false;
    }
  } else {
    // Names fill the first empty slot: "/pt a.nm5 lp drv" gives file a.nm5, printer lp and driver
    // drv. Without "pt" before them, names after the first are dropped.
    if (m_strFileName.empty())
      m_strFileName = strParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty())
      m_strPrinterName = strParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty())
      m_strDriverName = strParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.empty())
      m_strPortName = strParam;
  }
  if (bLast) {
    // Only FileNew turns into FileOpen, so a print or registration command survives a file name.
    if (m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
  }
}

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arArgs) {
  CCommandLineInfo info;
  for (std::size_t i = 0; i < arArgs.size(); ++i) {
    std::string name;
    const bool bFlag = IsSwitch(arArgs[i], &name);
    info.ParseParam(bFlag ? name : arArgs[i], bFlag, i + 1 == arArgs.size());
  }
  return info;
}

}  // namespace params
