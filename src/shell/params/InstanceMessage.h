// The message by which a second start hands its file to the running instance: the
// file's absolute path as one UTF-8 line. Anybody who can reach the instance's socket
// can send one, so the instance reads it as outside input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace params {

// The longest line the instance reads; a longer one is no path and is dropped.
inline constexpr std::size_t kInstanceMessageMaxLine = 64 * 1024;

// The path in a received line (with or without its line feed; a carriage return
// before it is dropped too). Nothing when the line is longer than
// kInstanceMessageMaxLine, is not UTF-8, holds a control character (NUL included,
// which would cut the path short where the file is opened) or is no absolute path.
std::optional<std::string> PathFromInstanceMessage(std::string_view line);

}  // namespace params
