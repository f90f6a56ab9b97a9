/*
 * Holds frame logic that needs no window: clock text, tab stepping, tab style bits and the search
 * for a calculator. The functions work from their arguments, except that ClockTextNow reads the
 * system clock and passes the local time to FormatClockText. FindCalculator leaves the file check
 * to its caller's function.
 */
#include "shell/params/FrameLogic.h"

#include <ctime>

#include "kit/text/CText.h"

namespace params {

std::string FormatClockText(int nHour, int nMinute) {
  if (nHour < 0) return kit::Format(" %2i:%02i AM ", -1, -1);
  // 13 becomes 1 with PM, while 12 stays 12 and is PM because only hours up to 11 take the AM
  // form.
  const int shown = nHour > 12 ? nHour - 12 : nHour;
  return nHour <= 11 ? kit::Format(" %2i:%02i AM ", shown, nMinute)
                     : kit::Format(" %2i:%02i PM ", shown, nMinute);
}

std::string ClockTextNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local))
    return FormatClockText(-1, -1);
  return FormatClockText(local.tm_hour, local.tm_min);
}

int NextTab(int nActive, int nCount) {
  if (nActive < 0 || nCount <= 0) return -1;
  return (nActive + nCount + 1) % nCount;
}

int PrevTab(int nActive, int nCount) {
  if (nActive < 0 || nCount <= 0) return -1;
  // Adding nCount first keeps the left side from going negative: from tab 0 of 3, (0 + 3 - 1) % 3
  // gives 2.
  return (nActive + nCount - 1) % nCount;
}

int TabPositionStyle(int nPositionBit, bool bEmphasis) {
  // Built from the position bit alone, so other bits of the current style are not carried over,
  // unlike in TabEmphasisStyle.
  return nPositionBit | (bEmphasis ? 0 : kTabsNoEmphasis);
}

int TabEmphasisStyle(int nStyle, bool bEmphasis) {
  return bEmphasis ? (nStyle & ~kTabsNoEmphasis) : (nStyle | kTabsNoEmphasis);
}

const std::vector<std::string>& CalculatorNames() {
  static const std::vector<std::string> names = {"gnome-calculator", "kcalc", "galculator",
                                                 "xcalc"};
  return names;
}

std::string FindCalculator(const std::string& strPath,
                           const std::function<bool(const std::string&)>& isExecutable) {
  std::vector<std::string> dirs;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type colon = strPath.find(':', start);
    const std::string dir = strPath.substr(start, colon == std::string::npos ? std::string::npos
                                                                               : colon - start);
    if (!dir.empty()) dirs.push_back(dir);  // an empty entry would mean the current directory
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Names are the outer loop, so preference beats directory order: gnome-calculator in the last
  // directory wins over xcalc in the first.
  for (const std::string& name : CalculatorNames())
    for (const std::string& dir : dirs) {
      const std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
      if (isExecutable(full)) return full;
    }
  return {};
}

}  // namespace params
