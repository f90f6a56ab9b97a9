// File names as the system has them: byte strings in which any byte but NUL may stand
// (they need not be UTF-8). The program carries them as std::string from the command
// line, the second start, the recent-file list and the dialogs to the file it opens,
// and turns them into text only to show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace params {

// A name as one line of printable ASCII: every byte outside 0x20..0x7E, and '%'
// itself, written "%XX" (two upper-case hex digits). Never holds CR, LF or NUL.
std::string EscapeFileName(std::string_view name);

// The name an escaped text stands for. Bytes from 0x80 up stand for themselves (text
// written as UTF-8 by hand reads as it is). Nothing when the text holds a control
// character (0x00..0x1F, 0x7F), a '%' without two hex digits after it, or "%00": a NUL
// would cut the name short where the file is opened.
std::optional<std::string> UnescapeFileName(std::string_view text);

// Whether path names a regular file (symbolic links followed) that the user may read.
// Only looks at the directory entry: a FIFO, a device or a directory is refused
// without being opened, so the check never blocks.
bool IsReadableRegularFile(const std::string& path);

// path as an absolute name: with symbolic links, "." and ".." resolved when the file
// is there, else the working directory put in front of a relative name. Byte for byte:
// no conversion to text on the way.
std::string AbsoluteFilePath(const std::string& path);

}  // namespace params
