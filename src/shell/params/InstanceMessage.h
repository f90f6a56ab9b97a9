// The message by which a second start hands its file to the running instance: the
// file's absolute path, escaped to one line of printable ASCII (EscapeFileName, so that
// any byte of the name but NUL arrives as it was), and a line feed. Anybody who can
// reach the instance's socket can send one, so the instance reads it as outside input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace params {

// The longest message, its line feed included; a longer line is no path and is
// dropped.
inline constexpr std::size_t kInstanceMessageMaxLine = 64 * 1024;

// The line (with its line feed) that hands over path. Nothing when path is not
// absolute, holds a NUL, or its line would be longer than kInstanceMessageMaxLine (the
// second start then opens the file itself).
std::optional<std::string> InstanceMessageFromPath(std::string_view path);

// The path in a received line (with or without its line feed; a carriage return
// before it is dropped too). Nothing when the line with its line feed is longer than
// kInstanceMessageMaxLine, is not escaped text (a raw control character, a bad or NUL
// escape) or gives no absolute path.
std::optional<std::string> PathFromInstanceMessage(std::string_view line);

}  // namespace params
