// The main frame's own logic: the status-bar clock, the tab commands and the search
// for the desktop's calculator.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace params {

// The clock text of an hour (0..23) and minute: " %2i:%02i AM " for hours up to 11,
// " %2i:%02i PM " otherwise, hours above 12 shown less 12 (0 stays 0, 12 stays 12).
// A negative hour (the time could not be read) gives the AM form of -1 and -1.
std::string FormatClockText(int nHour, int nMinute);
// The clock text of the current local time.
std::string ClockTextNow();

// "Next Tab" and "Prev Tab": the tab after (before) the active one, wrapping around;
// -1 when there is no active tab or no tab.
int NextTab(int nActive, int nCount);
int PrevTab(int nActive, int nCount);

// Style bits of the tab window.
inline constexpr int kTabsBottom = 0x10;
inline constexpr int kTabsTop = 0x20;
inline constexpr int kTabsLeft = 0x40;
inline constexpr int kTabsRight = 0x80;
inline constexpr int kTabsNoEmphasis = 0x100;
inline constexpr int kTabsPositionMask = 0xF0;
// The initial style of the tab window: tabs on top among the bits.
inline constexpr int kTabsInitialStyle = 0xA20;

// The style that a position command sets: exactly the position bit, plus the
// no-emphasis bit while the emphasis is off.
int TabPositionStyle(int nPositionBit, bool bEmphasis);
// The style after the emphasis was switched to bEmphasis: the no-emphasis bit set when
// it goes off and cleared when it comes on, the other bits kept.
int TabEmphasisStyle(int nStyle, bool bEmphasis);

// The calculators tried, in order.
const std::vector<std::string>& CalculatorNames();
// The first calculator found in the directories of a PATH-style list; isExecutable
// tells whether a full path names an executable file. Empty when none is found.
std::string FindCalculator(const std::string& strPath,
                           const std::function<bool(const std::string&)>& isExecutable);

}  // namespace params
